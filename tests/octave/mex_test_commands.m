function mex_test_commands (tmp)
  % Commands, argument checks, registry rules and handles in the host.
  M = @Morvel_write_handler;
  Morvel_write_handler ('clear');
  frame = struct ('fsig', double ('1TRC'), 'stream', 1, 'time', 0.5, ...
                  'data', struct ('MD_1TRC', [1 2 3]));
  p = fullfile (tmp, 'commands.sdif');
  h = M ('open', p);
  assert (isa (h, 'uint64') && isscalar (h));

  % Every argument message of the dispatcher.
  cases = {
    0, 'Morvel_write_handler ::Wrong number of input arguments (at least 1, at most 3 )', {}
    0, 'Morvel_write_handler ::Wrong number of input arguments (at least 1, at most 3 )', {'open', 'a', 1, 2}
    0, 'Morvel_write_handler ::no command at first argument', {5}
    0, 'Morvel_write_handler ::no command at first argument', {repmat('a', 1, 128)}
    0, 'Morvel_write_handler:: unknown command', {'Open'}
    0, 'Morvel_write_handler:: unknown command', {'opens'}
    0, 'Morvel_write_handler:: unknown command', {'ope'}
    0, 'Morvel_write_handler:: unknown command', {''}
    1, 'Morvel_write_handler ::Wrong number of input arguments need filename', {'issdif'}
    1, 'Morvel_write_handler ::Wrong type of input argument: want char', {'issdif', 1}
    1, 'Morvel_write_handler ::Wrong number of input arguments need filename', {'open'}
    2, 'Morvel_write_handler ::Wrong number of output arguments (at most 1 )', {'open', p}
    1, 'Morvel_write_handler :: Could not convert your 1 argument (filename) into string data.', {'open', 3}
    1, 'Morvel_write_handler :: Could not convert your 1 argument (filename) into string data.', {'open', repmat('n', 1, 1024)}
    1, 'Morvel_write_handler :: Wrong number of input arguments, need to have filepointer', {'close'}
    2, 'Morvel_write_handler :: Wrong number of output arguments (at most 1 )', {'close', h}
    1, 'Morvel_write_handler :: argument should be scalar', {'close', [h h]}
    1, 'Morvel_write_handler :: can only handle argument types int32/int64/uint32/uint64. Cannot close file!', {'close', double(h)}
    1, 'Morvel_write_handler :: Wrong number of input arguments, need to have filepointer and data data write', {'write', h}
    2, 'Morvel_write_handler :: Wrong number of output arguments (at most 1)', {'write', h, frame}
    1, 'Morvel_write_handler :: Wcan only filepointer argument types int32/int64/uint32/uint64!', {'write', double(h), frame}
    1, 'Morvel_write_handler :: Winvalid file pointer', {'write', uint64(4660), frame}
    1, 'Morvel_write_handler :: Winvalid file pointer', {'write', uint64([]), frame}
  };
  for i = 1:rows (cases)
    mex_expect_error (cases{i, 1}, cases{i, 2}, cases{i, 3}{:});
  end

  % version and help print their texts.
  out = evalc ('Morvel_write_handler (''version'')');
  assert (out, sprintf ('Morvel_write_handler: Version 1.1.0\nKestrin Version 1.4.11\n'));
  out = evalc ('Morvel_write_handler (''help'')');
  assert (strncmp (out, sprintf ('Morvel_write_handler: Version 1.1.0\nissdif    : check sdiffile\n'), 50));
  assert (numel (strfind (out, sprintf ('\n'))), 8);

  % write and close answer their counts and states.
  n = M ('write', h, [frame frame]);
  assert (isa (n, 'double') && n == 2);
  M ('write', h, frame);
  assert (M ('write', h, frame([])), 0);
  c = M ('close', h);
  assert (isa (c, 'uint32') && c == 1);
  assert (M ('close', h), uint32 (0));
  mex_expect_error (1, 'Morvel_write_handler :: Winvalid file pointer', 'write', h, frame);
  assert (numel (mex_data_frames (p)), 3);
  assert (M ('issdif', p), 1);
  assert (M ('issdif', fullfile (tmp, 'missing.sdif')), 0);
  assert (M ('issdif', mfilename ('fullpath')), 0);

  % Registry: every open gives a new handle, also when a closed entity is
  % reused; "clear" invalidates every handle.
  h1 = M ('open', fullfile (tmp, 'reg1.sdif'));
  h2 = M ('open', fullfile (tmp, 'reg2.sdif'));
  assert (h1 != h);
  assert (h2 != h1);
  assert (M ('close', int64 (h1)), uint32 (1));
  h3 = M ('open', fullfile (tmp, 'reg3.sdif'));
  assert (h3 != h1 && h3 != h2 && h3 != h);
  assert (M ('close', h1), uint32 (0));
  % 32-bit handle classes cannot hold a handle: invalid, never touched.
  if (h2 > intmax ('uint32'))
    assert (M ('close', uint32 (h2)), uint32 (0));
    assert (M ('close', int32 (h2)), uint32 (0));
    mex_expect_error (1, 'Morvel_write_handler :: Winvalid file pointer', 'write', int32 (h2), frame);
  end
  Morvel_write_handler ('clear');
  assert (M ('close', h2), uint32 (0));
  assert (M ('close', h3), uint32 (0));
  mex_expect_error (1, 'Morvel_write_handler :: Winvalid file pointer', 'write', h2, frame);

  % An empty third input is no header; one that is no structure is refused;
  % a non-empty IDS warns.
  p = fullfile (tmp, 'third.sdif');
  h = M ('open', p, []);
  M ('close', h);
  mex_expect_error (1, ['Morvel_write_handler :: Cannot open file ' p ' : the header (argument 3) has to be a structure'], ...
                    'open', p, 17);
  d = dir (p);
  assert (d.bytes, 16);
  lastwarn ('');
  h = M ('open', p, struct ('IDS', {{'1 : 1/stream'}}));
  M ('close', h);
  assert (! isempty (strfind (lastwarn (), 'Morvel_write_handler :: Writing of IDS String not yet supported - skipped')));

  % A failed open leaves its header data to no later open.
  bad = fullfile (tmp, 'no_such_dir', 'x.sdif');
  mex_expect_error (1, ['Morvel_write_handler :: Cannot open file ' bad], ...
                    'open', bad, struct ('NVT', {{'first', 'one'}}));
  p = fullfile (tmp, 'after_failed.sdif');
  h = M ('open', p, struct ('NVT', {{'second', 'two'}}));
  M ('close', h);
  t = mex_chunk_text (p, '1NVT');
  assert (numel (t), 1);
  assert (! isempty (strfind (t{1}, 'second')));

  % An exception of the object layer while opening becomes "Cannot open".
  msg = mex_expect_error_start (['Morvel_write_handler :: Cannot open file ' p sprintf('\n') 'system message is :: '], ...
                                'open', p, struct ('TYP', struct ('MTD', struct ('msig', double ('1ABC'), 'cname', {{}}))));
  assert (! isempty (strfind (msg, 'Error in SDIFEntity::AddMatrixType::uninitialized matrixtype')));
  Morvel_write_handler ('clear');

  % A full device: a host error, the host goes on, the module still works.
  if (exist ('/dev/full', 'file'))
    h = M ('open', '/dev/full');
    big = struct ('fsig', double ('1TRC'), 'stream', 1, 'time', 0, 'data', struct ('MD_1TRC', zeros (100, 1000)));
    big = repmat (big, 1, 20);
    msg = mex_expect_error_start ('Morvel_write_handler :: Cannot write frame ', 'write', h, big);
    assert (! isempty (strfind (msg, 'No space left on device')), msg);
    try
      M ('close', h);
    catch
    end
  end
  p = fullfile (tmp, 'after_full.sdif');
  h = M ('open', p);
  M ('write', h, frame);
  M ('close', h);
  assert (numel (mex_data_frames (p)), 1);

  % Unloading the module closes open files; the next call starts afresh.
  p = fullfile (tmp, 'unload.sdif');
  h = M ('open', p);
  M ('write', h, [frame frame]);
  clear M;  % a function handle keeps the module loaded
  clear Morvel_write_handler;
  assert (numel (mex_data_frames (p)), 2);
  assert (Morvel_write_handler ('close', h), uint32 (0));
  Morvel_write_handler ('clear');
  disp ('mex_test_commands: all passed');
end
