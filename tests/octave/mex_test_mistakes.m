function mex_test_mistakes (tmp)
  % Ordinary mistakes of a new user: scripts run twice, closed handles,
  % failed opens, names that are no files, values that cannot be stored.
  % Each must end in a clear error or warning, never in a wrong file.
  M = @Morvel_write_handler;
  Morvel_write_handler ('clear');
  frame = @(t) struct ('fsig', double ('1TRC'), 'stream', 1, 'time', t, ...
                       'data', struct ('MD_1TRC', [1 2 3]));
  frames = @(n) arrayfun (frame, (0:n-1) / 100);

  % A script fails before "close" and runs again: the earlier handle is
  % closed first, with a warning naming the file, and never writes again.
  p = fullfile (tmp, 'again.sdif');
  h = M ('open', p);
  M ('write', h, frames (10));
  clear h;
  lastwarn ('');
  h = M ('open', fullfile (tmp, '.', 'again.sdif'));
  [msg, id] = lastwarn ();
  assert (id, 'Morvel_write_handler:reopened');
  assert (! isempty (strfind (msg, 'again.sdif')), msg);
  M ('write', h, frames (200));
  M ('close', h);
  Morvel_write_handler ('clear');
  assert (numel (mex_data_frames (p)), 200);

  % The handle of a closed file never reaches the next file.
  a = M ('open', fullfile (tmp, 'a.sdif'));
  M ('close', a);
  b = M ('open', fullfile (tmp, 'b.sdif'));
  assert (a != b);
  expect_id ('Morvel_write_handler:handle', 'write', a, frames (1));
  assert (M ('close', a), uint32 (0));
  M ('close', b);
  assert (numel (mex_data_frames (fullfile (tmp, 'b.sdif'))), 0);

  % A failed open removes the file it created, closes its descriptor and
  % leaves its header data to no later file.
  bad = struct ('NVT', {{'from', 'failed'}}, 'TYP', struct ('FTD', struct ( ...
                'fsig', double ('1ABC'), 'msig', double ('1XYZ'), 'mname', {{'m'}})));
  p = fullfile (tmp, 'failed.sdif');
  fds = numel (dir ('/proc/self/fd'));
  for i = 1:50
    expect_id ('Morvel_write_handler:open', 'open', p, bad);
  end
  assert (numel (dir ('/proc/self/fd')), fds);
  assert (! exist (p, 'file'));
  p = fullfile (tmp, 'unrelated.sdif');
  M ('close', M ('open', p));
  assert (isempty (mex_chunk_text (p, '1NVT')) && isempty (mex_chunk_text (p, '1TYP')));

  % Names that are no files are refused before anything is written.
  here = pwd ();
  cd (tmp);
  unwind_protect
    for name = {'', '-', 'stdin', 'stdout', 'stderr', 'take::1TRC.sdif'}
      msg = expect_id ('Morvel_write_handler:filename', 'open', name{1});
      assert (! isempty (strfind (msg, 'Cannot open file')), msg);
    end
    assert (! exist (fullfile (tmp, 'take'), 'file'));
  unwind_protect_cleanup
    cd (here);
  end_unwind_protect

  % Values that cannot be stored as given: an error naming frame and field,
  % and the frames before it stay written.
  p = fullfile (tmp, 'values.sdif');
  h = M ('open', p);
  good = frame (0);
  bad = {
    setfield(good, 'time', NaN),                   'frame.time'
    setfield(good, 'time', Inf),                   'frame.time'
    setfield(good, 'stream', -1),                  'frame.stream'
    setfield(good, 'stream', 1.7),                 'frame.stream'
    setfield(good, 'stream', 2^32 + 5),            'frame.stream'
    setfield(good, 'fsig', [0 0 0 0]),             'frame.fsig'
    setfield(good, 'fsig', [300 -1 NaN 1e10]),     'frame.fsig'
    setfield(good, 'data', 5),                     'frame.data'
    setfield(good, 'data', {1}),                   'frame.data'
    setfield(good, 'data', struct ('MD_1TRC', {1, 2})), 'frame.data'
    setfield(good, 'data', struct ('MD_1TRC', zeros (2, 2, 2))), 'frame.data.MD_1TRC'
    setfield(good, 'data', struct ('MD_1TRC', ['ab'; 'cd'])),    'frame.data.MD_1TRC'
  };
  for i = 1:rows (bad)
    msg = expect_id ('Morvel_write_handler:frame', 'write', h, [good bad{i, 1}]);
    assert (! isempty (strfind (msg, ['frame 2: ' bad{i, 2} ' '])), msg);
  end
  % A 4-character text is a signature like its codes.
  M ('write', h, setfield (good, 'fsig', '1FQ0'));
  % Times going back are written, with one warning per file.
  lastwarn ('');
  M ('write', h, [frame(0.5) frame(0.25) frame(0.1)]);
  [msg, id] = lastwarn ();
  assert (id, 'Morvel_write_handler:timeorder');
  lastwarn ('');
  M ('write', h, frame (0));
  assert (lastwarn (), '');
  M ('close', h);
  f = mex_data_frames (p);
  assert (numel (f), rows (bad) + 5);
  assert (f(rows (bad) + 1).sig, '1FQ0');

  % Every error carries an identifier of the module.
  expect_id ('Morvel_write_handler:command', 'nonsense');
  expect_id ('Morvel_write_handler:nargin', 'open');
  Morvel_write_handler ('clear');
  disp ('mex_test_mistakes: all passed');
end

function msg = expect_id (id, varargin)
  % The call must fail with the identifier; returns the message.
  try
    x = Morvel_write_handler (varargin{:});
  catch err
    assert (err.identifier, id);
    msg = err.message;
    return;
  end
  error ('mex:noerror', 'no error raised; expected %s', id);
end
