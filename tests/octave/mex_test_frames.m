function mex_test_frames (tmp)
  % Frame conversion in the host: the nine data classes, shapes, header
  % fields, and every message of the frame checks; files read back with fread.
  M = @Morvel_write_handler;
  Morvel_write_handler ('clear');
  mk = @(fsig, stream, time, data) struct ('fsig', fsig, 'stream', stream, 'time', time, 'data', data);
  md = @(value) mk (double ('1TRC'), 0, 0, struct ('MD_1ABC', value));

  % Class, value, SDIF data type code.
  A = [1 -2 3; 4 5 -6];
  classes = {
    A,            8
    single(A),    4
    int8(A),      257
    int16(A),     258
    int32(A),     260
    uint8(abs(A)),  513
    uint16(abs(A)), 514
    uint32(abs(A)), 516
  };
  p = fullfile (tmp, 'classes.sdif');
  h = M ('open', p);
  for i = 1:rows (classes)
    M ('write', h, md (classes{i, 1}));
  end
  M ('write', h, md ('adbecf'));         % text
  M ('write', h, md (''));
  M ('write', h, md ([]));
  M ('write', h, md (zeros (0, 5)));
  M ('close', h);
  f = mex_data_frames (p);
  assert (numel (f), rows (classes) + 4);
  for i = 1:rows (classes)
    m = f(i).matrices{1};
    assert (m.sig, '1ABC');
    assert (m.type, classes{i, 2});
    assert ([m.rows m.cols], [2 3]);
    assert (m.data, classes{i, 1});          % same class, same values, same shape
  end
  t = f(rows (classes) + 1).matrices{1};
  assert ([t.type t.rows t.cols], [769 6 1]);
  assert (t.data.', 'adbecf');
  t = f(rows (classes) + 2).matrices{1};
  assert ([t.type t.rows t.cols], [769 0 1]);
  t = f(rows (classes) + 3).matrices{1};
  assert ([t.type t.rows t.cols], [8 0 0]);
  t = f(rows (classes) + 4).matrices{1};
  assert ([t.type t.rows t.cols], [8 0 5]);

  % Frame header fields.
  p = fullfile (tmp, 'headers.sdif');
  h = M ('open', p);
  frames = [mk([49 84 82 67], 1, 0.5, []), mk(uint8([65 49 66 67]), 3, int32(-5), []), ...
            mk(single([88 89 90 87]), 4294967295, single(0.25), struct ()), mk('ABCD', uint32(4e9), 2, struct ([]))];
  assert (M ('write', h, frames), 4);
  M ('close', h);
  f = mex_data_frames (p);
  assert ({f.sig}, {'1TRC', 'A1BC', 'XYZW', 'ABCD'});
  assert ([f.stream], [1 3 4294967295 4e9]);
  assert ([f.time], [0.5 -5 0.25 2]);
  assert (cellfun (@numel, {f.matrices}), [0 0 0 0]);

  % Several fields, in field order.
  p = fullfile (tmp, 'fields.sdif');
  h = M ('open', p);
  d = struct ('XYZ1BBB', 'hello', 'MD_1AAA', [1 2 3], 'MD_1CCC', int16(7));
  M ('write', h, mk (double ('1TRC'), 0, 0, d));
  M ('close', h);
  f = mex_data_frames (p);
  assert (numel (f), 1);
  assert (cellfun (@(m) m.sig, f.matrices, 'UniformOutput', false), {'1BBB', '1AAA', '1CCC'});
  assert (f.size, 16 + (16 + 8) + (16 + 24) + (16 + 8));

  % Every message of the frame checks; the file stays without frames.
  c = double ('1TRC');
  fsigMsg = 'Morvel_write_handler :: cannot write frame data :: frame.fsig field has to be matrix with 4 elements !';
  scalarMsg = @(f) sprintf ('Morvel_write_handler :: cannot write frame data :: frame.%s field has to be a scalar matrix !', f);
  nameMsg = @(n) sprintf ('Morvel_write_handler :: can not use data field name <%s> to derive matrix signature\n field name has to be of size 7 starting with MD_', n);
  valueMsg = 'Morvel_write_handler :: can only write real valued numeric or char data';
  cases = {
    struct('stream', 0, 'time', 0, 'data', 0),   fsigMsg
    mk([1 2 3], 0, 0, 0),                         fsigMsg
    mk('1TR', 0, 0, 0),                           fsigMsg
    mk(true(1, 4), 0, 0, 0),                      fsigMsg
    mk(c + 1i, 0, 0, 0),                          fsigMsg
    mk(sparse(c), 0, 0, 0),                       fsigMsg
    struct('fsig', c, 'time', 0, 'data', 0),      scalarMsg('stream')
    mk(c, [1 2], 0, 0),                           scalarMsg('stream')
    mk(c, 1i, 0, 0),                              scalarMsg('stream')
    struct('fsig', c, 'stream', 0, 'data', 0),    scalarMsg('time')
    mk(c, 0, '1', 0),                             scalarMsg('time')
    struct('fsig', c, 'stream', 0, 'time', 0),    'Morvel_write_handler :: cannot write frame data :: frame.data field has to exist !'
    mk(c, 0, 0, struct('MD_1TR', 1)),             nameMsg('MD_1TR')
    mk(c, 0, 0, struct('MD_1TRCX', 1)),           nameMsg('MD_1TRCX')
    md(true),                                     valueMsg
    md(1 + 2i),                                   valueMsg
    md({{1}}),                                    valueMsg
    md(struct('a', 1)),                           valueMsg
    md(sparse([1 2])),                            valueMsg
    md(int64(1)),                                 'Morvel_write_handler :: Unsupported data type 4'
    md(uint64(1)),                                'Morvel_write_handler :: Unsupported data type 4'
    1,                                            fsigMsg
  };
  p = fullfile (tmp, 'refused.sdif');
  h = M ('open', p);
  for i = 1:rows (cases)
    mex_expect_error (1, cases{i, 2}, 'write', h, cases{i, 1});
  end
  % Frames before a bad element stay written; the rest is not.
  frames = [mk(c, 1, 0, []), mk([1 2], 2, 0, []), mk(c, 3, 0, [])];
  mex_expect_error (1, fsigMsg, 'write', h, frames);
  M ('close', h);
  f = mex_data_frames (p);
  assert (numel (f), 1);
  assert (f.stream, 1);
  Morvel_write_handler ('clear');
  disp ('mex_test_frames: all passed');
end
