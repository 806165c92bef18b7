% Writes a small but realistic SDIF file through the Morvel_write_handler
% module: three seconds of five sinusoidal tracks as "1TRC" frames, a
% name-value table with creator and date, and a user matrix type with its
% frame type for a few per-frame features.  Then reads it back with the
% Morvel_read_handler module and prints the summary from what it read.
%
% Run from Octave or MATLAB with both modules on the path.  The output file is
% named by the environment variable SDIF_DEMO_FILE, or demo.sdif in the
% temporary directory.

out = getenv ('SDIF_DEMO_FILE');
if (isempty (out))
  out = fullfile (tempdir, 'demo.sdif');
end

rate = 100;            % frames per second
duration = 3;          % seconds
nPartials = 5;
f0 = 220;              % fundamental in Hz, with a slow vibrato

% Header: one name-value table and the user types.
header.NVT = {'Creator',  'Morvel_write_handler demo'
              'Date',     datestr(now, 'yyyy-mm-dd HH:MM:SS')
              'Comment',  'five harmonic partials with vibrato'};
header.TYP.MTD = struct ('msig', double ('XFEA'), 'cname', {{'Energy', 'Centroid'}});
header.TYP.FTD = struct ('fsig', double ('XFEA'), 'msig', double ('XFEA'), 'mname', {{'Features'}});

h = Morvel_write_handler ('open', out, header);

% Sinusoidal tracks: one 1TRC frame per analysis instant, one row per
% partial with the columns Index, Frequency, Amplitude and Phase.
times = (0:duration * rate - 1) / rate;
k = (1:nPartials).';
trc = struct ('fsig', double ('1TRC'), 'stream', 0, 'time', num2cell (times), 'data', []);
features = struct ('fsig', double ('XFEA'), 'stream', 1, 'time', num2cell (times), 'data', []);
for i = 1:numel (times)
  t = times(i);
  f = k * f0 * (1 + 0.01 * sin (2 * pi * 5 * t));
  a = exp (-k / 2) * (0.5 + 0.5 * sin (pi * t / duration));
  phase = mod (2 * pi * f * t, 2 * pi) - pi;
  trc(i).data = struct ('MD_1TRC', [k f a phase]);
  features(i).data = struct ('MD_XFEA', [sum(a .^ 2), sum(f .* a) / sum(a)]);
end
% Frames go into the file in time order: the two streams interleaved.
frames = reshape ([trc; features], 1, []);
n = Morvel_write_handler ('write', h, frames);
Morvel_write_handler ('close', h);
n1 = numel (trc);
n2 = numel (features);

% Everything below comes from reading the file back.
[got, hd] = Morvel_read_handler ('load', out);
info = dir (out);
sigs = cellfun (@char, {got.fsig}, 'UniformOutput', false);
isTrc = strcmp (sigs, '1TRC');
isFea = strcmp (sigs, 'XFEA');
trcStreams = unique ([got(isTrc).stream]);
feaStreams = unique ([got(isFea).stream]);
partials = unique (arrayfun (@(f) size (f.data.MD_1TRC, 1), got(isTrc)));
fprintf ('Wrote %s: %d frames; read back %d frames\n', out, n, numel (got));
fprintf ('  issdif: %d\n', Morvel_write_handler ('issdif', out));
fprintf ('  %d frames of sinusoidal tracks (1TRC, stream %s, %s partials each)\n', ...
         nnz (isTrc), mat2str (trcStreams), mat2str (partials));
typeNames = cellfun (@char, {hd.TYP.MTD.msig}, 'UniformOutput', false);
fprintf ('  %d feature frames (XFEA, stream %s: %s)\n', nnz (isFea), mat2str (feaStreams), ...
         strjoin (hd.TYP.MTD(strcmp (typeNames, 'XFEA')).cname, ', '));
fprintf ('  times %.2f s to %.2f s, %d bytes\n', min ([got.time]), max ([got.time]), info.bytes);
fprintf ('  header: name-value table (%s), types %s\n', strjoin (hd.NVT(:, 1).', ', '), ...
         strjoin (typeNames, ', '));
same = isequal (got(isTrc), trc) && isequal (got(isFea), features);
fprintf ('  frames read back equal to those written: %d\n', same);
tracks = arrayfun (@(f) f.data.MD_1TRC(:, 2).', got(isTrc), 'UniformOutput', false);
tracks = vertcat (tracks{:});
h = Morvel_read_handler ('open', out);
fprintf ('  partial frequencies from %.1f Hz to %.1f Hz (columns: %s)\n', min (tracks(:)), max (tracks(:)), ...
         strjoin (Morvel_read_handler ('columns', h, '1TRC'), ', '));
Morvel_read_handler ('close', h);

% A look at the bytes: the general header and the first chunk signature.
fid = fopen (out, 'r', 'ieee-be');
magic = fread (fid, [1 4], 'uint8=>char');
fread (fid, 3, 'uint32');
first = fread (fid, [1 4], 'uint8=>char');
fclose (fid);
fprintf ('  file starts with "%s", first chunk "%s"\n', magic, first);
