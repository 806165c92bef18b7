function mex_test_help (tmp)
  % help <module> reads the help file beside each module: what it does,
  % every command with its arguments, and an example that runs as printed
  % (the writer's writes the file the reader's reads).
  modules = {
    'Morvel_write_handler', 'MORVEL_WRITE_HANDLER  Write SDIF files', ...
    {"H = Morvel_write_handler('open', FILENAME)"
     "H = Morvel_write_handler('open', FILENAME, HEADER)"
     "N = Morvel_write_handler('write', H, FRAMES)"
     "OK = Morvel_write_handler('close', H)"
     "TF = Morvel_write_handler('issdif', FILENAME)"
     "Morvel_write_handler('clear')"
     "Morvel_write_handler('version')"
     "Morvel_write_handler('help')"}
    'Morvel_read_handler', 'MORVEL_READ_HANDLER  Read SDIF files', ...
    {"H = Morvel_read_handler('open', NAME)"
     "HEADER = Morvel_read_handler('header', H)"
     "FRAMES = Morvel_read_handler('read', H)"
     "FRAMES = Morvel_read_handler('read', H, N)"
     "D = Morvel_read_handler('index', H)"
     "T = Morvel_read_handler('seek', H, TIME)"
     "Morvel_read_handler('rewind', H)"
     "C = Morvel_read_handler('columns', H, MSIG)"
     "[FRAMES, HEADER] = Morvel_read_handler('load', NAME)"
     "OK = Morvel_read_handler('close', H)"
     "Morvel_read_handler('clear')"
     "Morvel_read_handler('version')"
     "Morvel_read_handler('help')"}};
  examples = cell (1, rows (modules));
  for m = 1:rows (modules)
    text = evalc (['help ' modules{m, 1}]);
    assert (! isempty (strfind (text, modules{m, 2})), 'help %s: no summary', modules{m, 1});
    usages = modules{m, 3};
    for i = 1:numel (usages)
      assert (! isempty (strfind (text, usages{i})), 'help %s lacks %s', modules{m, 1}, usages{i});
    end
    at = regexp (text, 'Example[^\n]*:\n', 'end');
    assert (numel (at) == 1, 'help %s: one example', modules{m, 1});
    example = text(at + 1:end);
    stop = strfind (example, sprintf ('\n\n'));
    examples{m} = example(1:stop(1));
  end

  old = cd (tmp);
  unwind_protect
    if (exist ('tracks.sdif', 'file'))
      delete ('tracks.sdif');
    end
    evalc (examples{1});
    assert (Morvel_write_handler ('issdif', 'tracks.sdif') == 1);
    evalc (examples{2});
    assert (isequal (tracks, single ([1 440 0.5 0; 2 880 0.25 0])));
    assert (strcmp (header.NVT{1, 1}, 'creator') && strcmp (header.NVT{1, 2}, 'example'));
    assert (isequal (d.time, 0.5) && isequal (d.nbmatrix, 1));
    assert (strcmp (names{2}, 'Frequency'));
  unwind_protect_cleanup
    cd (old);
  end_unwind_protect
end
