function octave_sdif (tmp, sdif)
  % A file written by the module inside Octave, looked at with the sdif
  % program: check, dump and info --json against what was written.
  M = @Morvel_write_handler;
  M ('clear');
  p = fullfile (tmp, 'octave.sdif');
  header = struct ('NVT', {{'creator', 'octave'; 'take', '3'}});
  h = M ('open', p, header);
  frames = struct ('fsig', double ('1TRC'), 'stream', {1, 2}, 'time', {0.5, 0.75}, ...
                   'data', {struct('MD_1TRC', [1 2 3 4; 5 6 7 8]), ...
                            struct('MD_1TRC', single ([0.1 0.2 0.3 0.4]), 'MD_XINT', int16 ([-1 2]))});
  assert (M ('write', h, frames) == 2);
  M ('close', h);
  M ('clear');

  [status, out] = system (sprintf ('"%s" check "%s"', sdif, p));
  assert (status == 0, out);

  [status, out] = system (sprintf ('"%s" dump "%s::#1"', sdif, p));
  assert (status == 0, out);
  expected = ["frame 1TRC stream 1 time 0.5 matrices 1\n" ...
              "  matrix 1TRC float64 rows 2 columns 4: Index Frequency Amplitude Phase\n" ...
              "    1 2 3 4\n" ...
              "    5 6 7 8\n"];
  assert (out, expected);

  [status, out] = system (sprintf ('"%s" info --json "%s"', sdif, p));
  assert (status == 0, out);
  info = jsondecode (out);
  assert (info.name_value_tables.pairs.creator, 'octave');
  assert (info.name_value_tables.pairs.take, '3');
  assert (numel (info.streams), 2);
  assert (info.streams(2).frames, 1);
  assert (info.streams(2).last_time, 0.75);
  m = info.streams(2).matrices;
  assert ({m.data_type}, {'float32', 'int16'});
  assert ([m(2).columns.min, m(2).columns.max], [2 2]);
  assert (info.totals.frames, 2);
  assert (info.complete, true);
end
