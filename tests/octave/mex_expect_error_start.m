function msg = mex_expect_error_start (expected, varargin)
  % Like mex_expect_error with one output, for messages that end in a text
  % of the object layer: only the start is compared; returns the message.
  want = ['Morvel_write_handler: ' expected];
  try
    x = Morvel_write_handler (varargin{:});
  catch err
    msg = err.message;
    if (! strncmp (msg, want, numel (want)))
      error ('mex:mismatch', 'expected an error starting with\n  %s\ngot\n  %s', want, msg);
    end
    return;
  end
  error ('mex:noerror', 'no error raised; expected\n  %s', want);
end
