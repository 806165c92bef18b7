function mex_test_read_frames (tmp, varargin)
  % Round trips writer -> reader -> writer in the host: every class and
  % shape, several matrices per frame and streams, the header with several
  % name-value tables and types that extend predefined ones, and "load".
  W = @Morvel_write_handler;
  R = @Morvel_read_handler;
  W ('clear');
  R ('clear');
  mk = @(fsig, stream, time, data) struct ('fsig', fsig, 'stream', stream, 'time', time, 'data', data);

  A = [1 -2 3; 4 5 -6];
  values = {A, single(A), int8(A), int16(A), int32(A), uint8(abs(A)), uint16(abs(A)), uint32(abs(A)), ...
            zeros(0, 5), zeros(5, 0), [], single(zeros(3, 0)), int16(zeros(0, 2)), 'a text', rand(40, 30)};
  frames = mk (double ('1TRC'), 0, 0, struct ());
  for i = 1:numel (values)
    frames(i) = mk (double ('1ABC'), mod (i, 3), i / 4, struct ('MD_1ABC', values{i}));
  end
  % Several matrices in one frame, a frame without matrices, stream ids up
  % to the largest.
  frames(end+1) = mk (double ('1FRM'), 4294967295, 5, ...
                      struct ('MD_1DEF', uint16 ([1 2; 3 4]), 'MD_1ABC', single (7), 'MD_1TXT', 'abc', 'MD_EMPT', []));
  frames(end+1) = mk (double ('1EMP'), 3, 6, struct ());

  header.NVT = {'creator', 'me'; 'date', 'today'; [], []; 'tool', 'kit'; [], []; 'alone', ''};
  header.TYP.MTD = struct ('msig', {double('1ABC'), double('1DEF'), double('1TRC')}, ...
                           'cname', {{'freq', 'amp'}, {'x'}, {'Extra'}});
  header.TYP.FTD = struct ('fsig', {double('1FRM'), double('1TRC')}, ...
                           'msig', {[double('1ABC'); double('1DEF')], double('1ABC')}, ...
                           'mname', {{'first', 'second'}, {'more'}});
  p = fullfile (tmp, 'first.sdif');
  h = W ('open', p, header);
  W ('write', h, frames);
  W ('close', h);

  [got, hd] = R ('load', p);
  assert (size (got), [1 numel(frames)]);
  assert (fieldnames (got), {'fsig'; 'stream'; 'time'; 'data'});
  for i = 1:numel (frames)
    assert (got(i).fsig, frames(i).fsig);
    assert (got(i).stream, frames(i).stream);
    assert (got(i).time, frames(i).time);
    assert (fieldnames (got(i).data), fieldnames (frames(i).data));
    for f = fieldnames (frames(i).data).'
      want = frames(i).data.(f{1});
      have = got(i).data.(f{1});
      assert (class (have), class (want));
      if (ischar (want))
        assert (have, want);               % a char row
      elseif (isempty (want))
        assert (size (have), size (want));
      else
        assert (have, want);               % class, shape and values
      end
    end
  end

  % The header in the writer's form: the file's own declarations.
  assert (fieldnames (hd), {'NVT'; 'TYP'; 'IDS'});
  assert (hd.NVT(:, 1), {'creator'; 'date'; []; 'tool'; []; 'alone'});
  assert (hd.NVT(1:5, 2), {'me'; 'today'; []; 'kit'; []});
  assert (ischar (hd.NVT{6, 2}) && isempty (hd.NVT{6, 2}));
  mtd = containers.Map (cellfun (@char, {hd.TYP.MTD.msig}, 'UniformOutput', false), {hd.TYP.MTD.cname});
  assert (mtd('1ABC'), {'freq', 'amp'});
  assert (mtd('1DEF'), {'x'});
  assert (mtd('1TRC'), {'Extra'});
  ftd = containers.Map (cellfun (@char, {hd.TYP.FTD.fsig}, 'UniformOutput', false), {hd.TYP.FTD.msig});
  assert (ftd('1FRM'), [double('1ABC'); double('1DEF')]);
  assert (ftd('1TRC'), double ('1ABC'));
  assert (size (hd.IDS), [0 0]);
  assert (fieldnames (hd.IDS), {'id'; 'source'; 'treeway'});

  % What the reader gives, the writer writes back to the same bytes.
  q = fullfile (tmp, 'second.sdif');
  h = W ('open', q, hd);
  W ('write', h, got);
  W ('close', h);
  assert (mex_bytes (q), mex_bytes (p));

  % "read" in pieces gives the same frames as "load".
  h = R ('open', p);
  parts = [R('read', h, 3), R('read', h, 1), R('read', h)];
  assert (isequal (parts, got));
  last = R ('read', h);
  assert (size (last), [1 0]);
  assert (fieldnames (last), {'fsig'; 'stream'; 'time'; 'data'});
  assert (R ('close', h), uint32 (1));
  assert (R ('close', h), uint32 (0));

  % Large matrices (their arrays are made by the host) of every class come
  % back whole; a function of the user's path named zeros is not called.
  B = mod (reshape (0:(600 * 700 - 1), 600, 700), 101) - 50;
  big = struct ('MD_1F64', B, 'MD_1F32', single (B), 'MD_1I08', int8 (B), 'MD_1I16', int16 (B), ...
                'MD_1I32', int32 (B), 'MD_1U08', uint8 (B + 50), 'MD_1U16', uint16 (B + 50), ...
                'MD_1U32', uint32 (B + 50));
  p = fullfile (tmp, 'big.sdif');
  h = W ('open', p);
  W ('write', h, mk (double ('1BIG'), 0, 0, big));
  W ('close', h);
  shadow = fullfile (tmp, 'shadow');
  marker = fullfile (shadow, 'called');
  mkdir (shadow);
  fid = fopen (fullfile (shadow, 'zeros.m'), 'w');
  fprintf (fid, 'function z = zeros (varargin)\n  fclose (fopen (''%s'', ''w''));\n  z = builtin (''zeros'', varargin{:});\nend\n', marker);
  fclose (fid);
  for shadowed = [false true]
    if (shadowed)
      addpath (shadow);
      zeros (2);                           % the user's zeros is in effect
      assert (exist (marker, 'file') == 2);
      delete (marker);
    end
    got = R ('load', p);
    if (shadowed)
      rmpath (shadow);
      assert (exist (marker, 'file') == 0);
    end
    assert (isequal (got.data, big));
    for f = fieldnames (big).'
      assert (class (got.data.(f{1})), class (big.(f{1})));
    end
  end
end

function b = mex_bytes (p)
  fid = fopen (p, 'r');
  b = fread (fid, inf, 'uint8=>uint8');
  fclose (fid);
end
