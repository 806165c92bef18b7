function pkg_test_install (tarball, work)
  % pkg install of the package file into a package prefix and package list
  % of this test's own (the user's packages are not touched), pkg load, then
  % the modules and their help from the installed package.
  confirm_recursive_rmdir (false);
  if (exist (work, 'dir'))
    rmdir (work, 's');
  end
  mkdir (work);
  prefix = fullfile (work, 'packages');
  lists = {fullfile(work, 'octave_packages'), fullfile(work, 'octave_packages_global')};
  pkg ('prefix', prefix, prefix);
  pkg ('local_list', lists{1});
  pkg ('global_list', lists{2});
  pkg ('install', '-local', tarball);
  pkg ('load', 'sdif');

  [desc, flag] = pkg ('describe', 'sdif');
  assert (strcmp (flag{1}, 'Loaded'));
  for name = {'Morvel_write_handler', 'Morvel_read_handler'}
    module = which (name{1});
    assert (strncmp (module, prefix, numel (prefix)), '%s from %s', name{1}, module);
    [dir, ~, ext] = fileparts (module);
    assert (strcmp (ext, '.mex'));
    assert (exist (fullfile (dir, [name{1} '.m']), 'file') == 2);
  end
  text = evalc ('help Morvel_write_handler');
  assert (! isempty (strfind (text, "N = Morvel_write_handler('write', H, FRAMES)")));
  text = evalc ('help Morvel_read_handler');
  assert (! isempty (strfind (text, "FRAMES = Morvel_read_handler('read', H, N)")));

  % Write a file with the installed writer, check its bytes, read it back
  % with the installed reader.
  p = fullfile (work, 'pkg.sdif');
  tracks = single ([1 440 0.5 0; 2 880 0.25 0]);
  frame = struct ('fsig', '1TRC', 'stream', 2, 'time', 0.5, 'data', struct ('MD_1TRC', tracks));
  h = Morvel_write_handler ('open', p);
  assert (Morvel_write_handler ('write', h, frame) == 1);
  assert (Morvel_write_handler ('close', h) == 1);
  assert (Morvel_write_handler ('issdif', p) == 1);
  f = fopen (p, 'r', 'ieee-be');
  bytes = fread (f, Inf, 'uint8=>char')';
  fclose (f);
  % General header (16 bytes), frame header (24), matrix header (16) and
  % 2 x 4 32-bit floats.
  assert (numel (bytes) == 16 + 24 + 16 + 32);
  assert (strcmp (bytes([1:4 17:20 41:44]), 'SDIF1TRC1TRC'));
  frames = Morvel_read_handler ('load', p);
  assert (numel (frames) == 1);
  assert (isequal (frames.fsig, double ('1TRC')) && frames.stream == 2 && frames.time == 0.5);
  assert (isequal (frames.data.MD_1TRC, tracks));
  pkg ('unload', 'sdif');
end
