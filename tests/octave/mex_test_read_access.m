function mex_test_read_access (tmp, example)
  % Reading parts of a file in the host: selections in names, "index",
  % "seek" after and before the reading position, "rewind", "columns" of
  % predefined and declared types, handles, and the file of the library's
  % example program (its path is the second argument, when given).
  W = @Morvel_write_handler;
  R = @Morvel_read_handler;
  W ('clear');
  R ('clear');
  n = 40;
  times = (0:n-1) / 10;
  frames = struct ('fsig', double ('1TRC'), 'stream', num2cell (mod (0:n-1, 2)), 'time', num2cell (times), ...
                   'data', []);
  for i = 1:n
    frames(i).data = struct ('MD_1TRC', [(1:3).' repmat(i, 3, 3)], 'MD_1FQ0', [i 1 1 1]);
  end
  frames(5).fsig = double ('1FQ0');
  frames(5).data = struct ('MD_1FQ0', [5 1 1 1]);
  p = fullfile (tmp, 'access.sdif');
  header.TYP.MTD = struct ('msig', double ('XFEA'), 'cname', {{'Energy', 'Centroid'}});
  h = W ('open', p, header);
  W ('write', h, frames);
  W ('close', h);

  % Selections after "::".
  t = @(f) [f.time];
  assert (t (R ('load', [p '::#1'])), times(2:2:end));
  assert (t (R ('load', [p '::1FQ0'])), times(5));
  assert (t (R ('load', [p '::@1.0-1.95'])), times(11:20), 1e-12);
  f = R ('load', [p '::/1FQ0']);
  assert (numel (f), n);
  assert (fieldnames (f(1).data), {'MD_1FQ0'});
  f = R ('load', [p '::1TRC/1TRC_2-3.1-2']);
  assert (f(1).data.MD_1TRC, [2 1; 3 1]);
  assert (size (R ('load', [p '::#7'])), [1 0]);
  mex_read_expect_error (1, 'selection', p, 'load', [p '::#1-3-5']);

  % Directory, time search and rewind.
  h = R ('open', p);
  first = R ('read', h, 3);
  d = R ('index', h);
  assert (fieldnames (d), {'time'; 'stream'; 'fsig'; 'nbmatrix'});
  assert (d.time, times.', 1e-12);
  assert (d.stream, mod (0:n-1, 2).');
  assert (char (d.fsig([1 5], :)), ['1TRC'; '1FQ0']);
  assert (d.nbmatrix([1 5]), [2; 1]);
  assert (R ('read', h, 1).time, times(4));         % position kept
  assert (R ('seek', h, 2.05), times(22), 1e-12);   % after the position
  assert (t (R ('read', h, 2)), times(22:23), 1e-12);
  assert (R ('seek', h, 0.3), times(4), 1e-12);     % before it
  assert (R ('read', h, 1).time, times(4));
  assert (isempty (R ('seek', h, 100)));
  assert (size (R ('read', h)), [1 0]);
  R ('rewind', h);
  assert (isequal (R ('read', h, 3), first));
  assert (R ('columns', h, '1TRC'), {'Index', 'Frequency', 'Amplitude', 'Phase'});
  assert (R ('columns', h, double ('XFEA')), {'Energy', 'Centroid'});
  assert (size (R ('columns', h, '9ZZZ')), [1 0]);
  R ('close', h);
  mex_read_expect_error (1, 'handle', 'not that of an open file', 'read', h);
  mex_read_expect_error (1, 'handle', 'file handle', 'read', double (h));
  assert (R ('close', int32 (h)), uint32 (0));

  % Both modules at once on one file: a second writer handle and reader.
  hw = W ('open', fullfile (tmp, 'copy.sdif'));
  hr = R ('open', p);
  while (true)
    part = R ('read', hr, 7);
    if (isempty (part))
      break;
    end
    W ('write', hw, part);
  end
  W ('close', hw);
  R ('close', hr);
  assert (isequal (R ('load', fullfile (tmp, 'copy.sdif')), R ('load', p)));

  % The example program's file.
  if (nargin > 1 && ! isempty (example))
    e = fullfile (tmp, 'example.sdif');
    status = system (sprintf ('"%s" "%s" 120', example, e));
    assert (status, 0);
    [f, hd] = R ('load', e);
    assert (numel (f) > 0);
    assert (! isempty (hd.NVT));
    assert (! isempty (hd.TYP.MTD) || ! isempty (hd.TYP.FTD));
    d = R ('index', R ('open', e));
    assert (numel (d.time), numel (f));
    assert (issorted (d.time));
    trc = f(arrayfun (@(x) isfield (x.data, 'MD_1TRC'), f));
    assert (numel (trc) > 0);
    assert (class (trc(1).data.MD_1TRC), 'single');
    assert (size (trc(1).data.MD_1TRC, 2), 4);
    assert (R ('columns', R ('open', e), '1TRC'), {'Index', 'Frequency', 'Amplitude', 'Phase'});
    R ('clear');
  end
end
