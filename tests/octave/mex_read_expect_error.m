function mex_read_expect_error (nout, id, part, varargin)
  % Calls the reader with the arguments and nout outputs; requires an error
  % with the identifier "Morvel_read_handler:<id>" whose message starts with
  % the module's prefix and holds part.
  try
    switch nout
      case 0
        Morvel_read_handler (varargin{:});
      case 1
        x = Morvel_read_handler (varargin{:});
      otherwise
        [x, y] = Morvel_read_handler (varargin{:});
    end
  catch err
    want = ['Morvel_read_handler:' id];
    if (! strcmp (err.identifier, want))
      error ('mex:mismatch', 'expected the identifier %s, got %s (%s)', want, err.identifier, err.message);
    end
    if (! strncmp (err.message, 'Morvel_read_handler: Morvel_read_handler :: ', 44) ...
        || isempty (strfind (err.message, part)))
      error ('mex:mismatch', 'expected a message holding\n  %s\ngot\n  %s', part, err.message);
    end
    return;
  end
  error ('mex:noerror', 'no error raised; expected %s', id);
end
