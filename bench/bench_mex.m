% Benchmark of the Morvel_write_handler module inside Octave, each case side
% by side with Octave's own fwrite of the same bytes:
%   1. one frame holding a 1000 x 1000 double matrix;
%   2. a 100,000-element frame array, each frame one 1 x 4 double MD_1FQ0;
%   3. peak memory while writing one frame of an N-byte matrix, above the
%      idle process (Linux: the peak is reset through /proc/self/clear_refs).
%
%   octave-cli --no-gui --norc --no-history --path build/release/frontend bench/bench_mex.m
%
% The output directory is named by SDIF_BENCH_DIR (default: tempdir).

dirOut = getenv ('SDIF_BENCH_DIR');
if (isempty (dirOut))
  dirOut = tempdir;
end
fileMex = fullfile (dirOut, 'bench_mex.sdif');
fileRef = fullfile (dirOut, 'bench_fwrite.bin');
M = @Morvel_write_handler;
M ('clear');

function t = best_of (n, f)
  t = inf;
  for i = 1:n
    tic;
    f ();
    t = min (t, toc);
  end
end

function write_module (M, file, frames)
  h = M ('open', file);
  M ('write', h, frames);
  M ('close', h);
end

function write_reference_big (file, A)
  fid = fopen (file, 'w', 'ieee-be');
  fwrite (fid, A.', 'double', 0, 'ieee-be');
  fclose (fid);
end

% Frame by frame as the file layout has it: frame header, matrix header,
% the four values.
function write_reference_small (file, times, values)
  fid = fopen (file, 'w', 'ieee-be');
  fwrite (fid, 'SDIF', 'uchar');
  fwrite (fid, [8 3 1], 'uint32');
  for i = 1:numel (times)
    fwrite (fid, '1FQ0', 'uchar');
    fwrite (fid, 16 + 16 + 32, 'uint32');
    fwrite (fid, times(i), 'double');
    fwrite (fid, [0 1], 'uint32');
    fwrite (fid, '1FQ0', 'uchar');
    fwrite (fid, [8 1 4], 'uint32');
    fwrite (fid, values(i, :), 'double');
  end
  fclose (fid);
end

function kb = status_kb (field)
  s = fileread ('/proc/self/status');
  tok = regexp (s, [field ':\s*(\d+)\s*kB'], 'tokens', 'once');
  kb = str2double (tok{1});
end

% 1. One 1000 x 1000 double frame (8 MB).
A = rand (1000);
big = struct ('fsig', double ('1TRC'), 'stream', 0, 'time', 0, 'data', struct ('MD_1TRC', A));
tMex = best_of (5, @() write_module (M, fileMex, big));
tRef = best_of (5, @() write_reference_big (fileRef, A));
fprintf ('1000x1000 double frame: module %.1f ms (%.0f MB/s), fwrite %.1f ms (%.0f MB/s), ratio fwrite/module %.2f\n', ...
         1e3 * tMex, 8 / tMex, 1e3 * tRef, 8 / tRef, tRef / tMex);

% 2. 100,000 small frames.
n = 100000;
times = (0:n-1) / 1000;
values = rand (n, 4);
small = struct ('fsig', double ('1FQ0'), 'stream', 0, 'time', num2cell (times), ...
                'data', num2cell (struct ('MD_1FQ0', num2cell (values, 2)).'));
tMex = best_of (3, @() write_module (M, fileMex, small));
tRef = best_of (1, @() write_reference_small (fileRef, times, values));
fprintf ('100000 frames of 1x4 doubles: module %.3f s (%.0f frames/s), fwrite loop %.3f s (%.0f frames/s)\n', ...
         tMex, n / tMex, tRef, n / tRef);
d = dir (fileMex);
r = dir (fileRef);
fid = fopen (fileMex, 'r');  a = fread (fid, inf, 'uint8=>uint8');  fclose (fid);
fid = fopen (fileRef, 'r');  b = fread (fid, inf, 'uint8=>uint8');  fclose (fid);
fprintf ('  file sizes: module %d bytes, fwrite loop %d bytes, identical bytes: %d\n', ...
         d.bytes, r.bytes, isequal (a, b));
clear a b;

% 3. Peak memory for one frame of an N-byte matrix.
if (exist ('/proc/self/clear_refs', 'file'))
  N = 256 * 2^20;
  B = rand (N / 8 / 4096, 4096);
  frame = struct ('fsig', double ('1TRC'), 'stream', 0, 'time', 0, 'data', struct ('MD_1TRC', B));
  h = M ('open', fileMex);
  idle = status_kb ('VmRSS');
  fid = fopen ('/proc/self/clear_refs', 'w');
  fprintf (fid, '5');
  fclose (fid);
  M ('write', h, frame);
  peak = status_kb ('VmHWM');
  M ('close', h);
  above = (peak - idle) * 1024;
  fprintf ('peak memory writing a %d MB matrix: %.0f MB above idle (%.2f x N; bound 2 x N)\n', ...
           N / 2^20, above / 2^20, above / N);
end
delete (fileMex);
delete (fileRef);
