function mex_test_header (tmp)
  % Header structures in the host: several name-value tables, matrix and
  % frame types, the header chunks written, and every message of the checks.
  M = @Morvel_write_handler;
  Morvel_write_handler ('clear');
  p = fullfile (tmp, 'header.sdif');

  % Three tables: rows without a text name separate them.
  nvt = {'creator', 'me'; [], []; 'date', 'today'; 42, 'x'; 'tool', 'kit'};
  mtd = struct ('msig', {double('1ABC'), double('1DEF')}, 'cname', {{'freq', 'amp'}, 'single'});
  ftd = struct ('fsig', double ('1FRA'), 'msig', [double('1ABC'); double('1DEF')], 'mname', {{'first', 'second'}});
  h = M ('open', p, struct ('NVT', {nvt}, 'TYP', struct ('MTD', mtd, 'FTD', ftd)));
  M ('write', h, struct ('fsig', double ('1FRA'), 'stream', 0, 'time', 0, ...
                         'data', struct ('MD_1ABC', [440 0.5], 'MD_1DEF', 3)));
  M ('close', h);
  frames = mex_read_frames (p);
  assert ({frames.sig}, {'1NVT', '1NVT', '1NVT', '1TYP', '1FRA'});
  assert ([frames(1:3).stream], repmat (4294967293, 1, 3));
  assert (frames(4).stream, 4294967294);
  for i = 1:4
    assert (frames(i).time, -realmax);
  end
  t = mex_chunk_text (p, '1NVT');
  words = {{'creator', 'me'}, {'date', 'today'}, {'tool', 'kit'}};
  for i = 1:3
    for w = words{i}
      assert (! isempty (strfind (t{i}, w{1})), 'table %d lacks %s: %s', i, w{1}, t{i});
    end
  end
  assert (isempty (strfind (t{1}, 'date')));
  typ = mex_chunk_text (p, '1TYP'){1};
  order = cellfun (@(w) strfind (typ, w)(1), {'1ABC', 'freq', 'amp', '1DEF', 'single', '1FRA', 'first', 'second'});
  assert (issorted (order), typ);

  % Empty or irrelevant parts add nothing.
  headers = {struct('NVT', {{}}), struct('NVT', uint8([])), struct('TYP', 3), ...
             struct('TYP', struct('other', 1)), struct('other', 1), struct ([])};
  for i = 1:numel (headers)
    h = M ('open', p, headers{i});
    M ('close', h);
    d = dir (p);
    assert (d.bytes, 16);
  end

  % Every message of the header checks.
  c = double ('1ABC');
  one = {'a'};
  T = @(s) struct ('TYP', s);
  cnameMsg = 'Morvel_write_handler :: cname has to be cellarrays of strings or individual strings if the matrix contains a single colmun';
  cases = {
    struct('NVT', 'name'),                                    'Morvel_write_handler :: NVT needs to be given as Nx2 cell array of strings'
    struct('NVT', {{'a', 'b', 'c'}}),                         'Morvel_write_handler :: NVT needs to be given as Nx2 cell array of strings'
    struct('NVT', {{'a', 1}}),                                'Morvel_write_handler :: Failed to store NVT Name'
    T(struct('MTD', struct('msig', c))),                      'Morvel_write_handler :: MTD type description fields "msig" or "cname" are missing'
    T(struct('MTD', struct('msig', [1 2 3], 'cname', {one}))), 'Morvel_write_handler :: cannot write MTD Type :: msig entries have to be matrices with 4 elements !'
    T(struct('MTD', struct('msig', [0 0 0 0], 'cname', {one}))), 'Morvel_write_handler :: cannot write MTD Type :: msig of element 1 has to be 4 printable characters (codes 33 to 126)'
    T(struct('MTD', struct('msig', c, 'cname', 1))),          'Morvel_write_handler :: cname has to be cellarrays o strings or individual strings if the matrix contains a single colmun'
    T(struct('MTD', struct('msig', c, 'cname', {{'a', 1}}))), cnameMsg
    T(struct('FTD', struct('fsig', c, 'msig', c))),           'Morvel_write_handler :: FTD type description fields "fsig" or "msig" or "mname" are missing'
    T(struct('FTD', struct('fsig', [1 2], 'msig', c, 'mname', {one}))), 'cannot write FTD Type :: sig entries have to be matrices with 4 elements !'
    T(struct('FTD', struct('fsig', c, 'msig', int32(c), 'mname', {one}))), 'Morvel_write_handler :: matrixsig has to be a numeric array of type double'
    T(struct('FTD', struct('fsig', c, 'msig', [1 2 3], 'mname', {one}))), 'Morvel_write_handler :: matrixsig has to be a nx4 array'
    T(struct('FTD', struct('fsig', c, 'msig', c, 'mname', 'a'))), 'Morvel_write_handler :: matrixname  has to be a 1-d cell array of strings'
    T(struct('FTD', struct('fsig', c, 'msig', [c; c+1], 'mname', {one}))), 'Morvel_write_handler :: Failed to store matrixName in FTD cell array has to contain  strings of size larger than 0.'
    T(struct('FTD', struct('fsig', c, 'msig', c, 'mname', {{1}}))), 'Morvel_write_handler :: Failed to store matrixName of FTD cell array has to contain only strings'
  };
  for i = 1:rows (cases)
    mex_expect_error (1, cases{i, 2}, 'open', p, cases{i, 1});
    Morvel_write_handler ('clear');
  end

  % Refusals of the object layer come back as "Cannot open file".
  prefix = ['Morvel_write_handler :: Cannot open file ' p sprintf('\n') 'system message is :: '];
  refused = {
    T(struct('MTD', struct('msig', c, 'cname', {{}}))),       'Error in SDIFEntity::AddMatrixType::uninitialized matrixtype '
    T(struct('MTD', struct('msig', c, 'cname', 'a b'))),      'Error in MatrixType::AddColumn'
    T(struct('FTD', struct('fsig', c, 'msig', zeros(0, 4), 'mname', {cell(1, 0)}))), 'Error in SDIFEntity::AddFrameType::uninitialized frametype '
  };
  for i = 1:rows (refused)
    mex_expect_error_start ([prefix refused{i, 2}], 'open', p, refused{i, 1});
    Morvel_write_handler ('clear');
  end
  disp ('mex_test_header: all passed');
end
