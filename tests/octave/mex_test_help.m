function mex_test_help (tmp)
  % help Morvel_write_handler reads the help file beside the module: every
  % command with its arguments and a working example.
  text = evalc ('help Morvel_write_handler');
  assert (! isempty (strfind (text, 'MORVEL_WRITE_HANDLER  Write SDIF files')));
  usages = {"H = Morvel_write_handler('open', FILENAME)"
            "H = Morvel_write_handler('open', FILENAME, HEADER)"
            "N = Morvel_write_handler('write', H, FRAMES)"
            "OK = Morvel_write_handler('close', H)"
            "TF = Morvel_write_handler('issdif', FILENAME)"
            "Morvel_write_handler('clear')"
            "Morvel_write_handler('version')"
            "Morvel_write_handler('help')"};
  for i = 1:numel (usages)
    assert (! isempty (strfind (text, usages{i})), 'help lacks %s', usages{i});
  end

  % The example runs as printed and writes an SDIF file.
  at = strfind (text, 'Example:');
  assert (numel (at) == 1);
  example = text(at + numel ('Example:'):end);
  stop = strfind (example, sprintf ('\n\n'));
  example = example(1:stop(1));
  old = cd (tmp);
  unwind_protect
    if (exist ('tracks.sdif', 'file'))
      delete ('tracks.sdif');
    end
    evalc (example);
    assert (Morvel_write_handler ('issdif', 'tracks.sdif') == 1);
    f = fopen ('tracks.sdif', 'r', 'ieee-be');
    bytes = fread (f, Inf, 'uint8=>char')';
    fclose (f);
    assert (strncmp (bytes, 'SDIF', 4));
    assert (! isempty (strfind (bytes, 'creator')));
    assert (! isempty (strfind (bytes, '1TRC')));
  unwind_protect_cleanup
    cd (old);
  end_unwind_protect
end
