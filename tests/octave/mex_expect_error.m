function mex_expect_error (nout, expected, varargin)
  % Calls the module with the arguments and nout outputs; requires that the
  % call fails with the expected text (the host puts the module name first).
  want = ['Morvel_write_handler: ' expected];
  try
    switch nout
      case 0
        Morvel_write_handler (varargin{:});
      case 1
        x = Morvel_write_handler (varargin{:});
      otherwise
        [x, y] = Morvel_write_handler (varargin{:});
    end
  catch err
    if (! strcmp (err.message, want))
      error ('mex:mismatch', 'expected the error\n  %s\ngot\n  %s', want, err.message);
    end
    return;
  end
  error ('mex:noerror', 'no error raised; expected\n  %s', want);
end
