% Benchmark of the Morvel_write_handler module inside Octave, each figure
% beside its floor, all measured in this one session (medians of rounds in
% which the paths take turns):
%   1. one frame holding a 1000 x 1000 double matrix: the module against
%      floor_onepass_mex, a trivial MEX file that transposes and swaps the
%      data in one pass and writes the same bytes with one fwrite (Octave's
%      own fwrite(..., 'ieee-be') for reference);
%   2. a 1-by-20,000 frame array, each frame one 1 x 4 double MD_1FQ0: the
%      module against floor_check_mex, a trivial MEX file that only reads
%      every value of the same array with the checks a writer must make;
%   3. a 100,000-element frame array of the same frames against a loop of
%      Octave's own fwrite calls;
%   4. peak memory while writing one frame of an N-byte matrix, above the
%      idle process (Linux: the peak is reset through /proc/self/clear_refs).
%
%   octave-cli --no-gui --norc --no-history --path build/release/frontend \
%              --path build/release/bench bench/bench_mex.m
%
% The floors are built beside the benchmark programs (build/release/bench).
% The output directory is named by SDIF_BENCH_DIR (default: tempdir).

dirOut = getenv ('SDIF_BENCH_DIR');
if (isempty (dirOut))
  dirOut = tempdir;
end
if (exist ('floor_onepass_mex') != 3 || exist ('floor_check_mex') != 3)
  error ('bench_mex: put the floors on the path: --path build/release/bench');
end
fileMex = fullfile (dirOut, 'bench_mex.sdif');
fileFloor = fullfile (dirOut, 'bench_mex_floor.sdif');
fileRef = fullfile (dirOut, 'bench_fwrite.bin');
M = @Morvel_write_handler;
M ('clear');

% Median time of each function over the rounds; the functions take turns,
% starting with a different one in each round.
function t = medians_of (rounds, fs)
  k = numel (fs);
  times = zeros (rounds, k);
  for r = 1:rounds
    for i = 0:k-1
      j = mod (r + i, k) + 1;
      tic;
      fs{j} ();
      times(r, j) = toc;
    end
  end
  t = median (times, 1);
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

function b = file_bytes (file)
  fid = fopen (file, 'r');
  b = fread (fid, inf, 'uint8=>uint8');
  fclose (fid);
end

function kb = status_kb (field)
  s = fileread ('/proc/self/status');
  tok = regexp (s, [field ':\s*(\d+)\s*kB'], 'tokens', 'once');
  kb = str2double (tok{1});
end

function print_line (what, t, floor_name, floor_t, target)
  mark = '';
  if (t / floor_t > target)
    mark = '  MISSED';
  end
  fprintf ('%-40s %8.2f ms   %-22s %8.2f ms   ratio %5.2f (target <= %.1f)%s\n', ...
           what, 1e3 * t, floor_name, 1e3 * floor_t, t / floor_t, target, mark);
end

% 1. One 1000 x 1000 double frame (8 MB).
A = rand (1000);
big = struct ('fsig', double ('1TRC'), 'stream', 0, 'time', 0, 'data', struct ('MD_1TRC', A));
t = medians_of (9, {@() write_module(M, fileMex, big), ...
                    @() floor_onepass_mex(fileFloor, A), ...
                    @() write_reference_big(fileRef, A)});
print_line ('1000x1000 double frame, module', t(1), 'one-pass MEX', t(2), 1.3);
fprintf ('  Octave fwrite(A.'', ''ieee-be''): %.2f ms; module %.0f MB/s; identical bytes: %d\n', ...
         1e3 * t(3), 8 / t(1), isequal (file_bytes (fileMex), file_bytes (fileFloor)));

% 2. 1-by-20,000 frames of one 1 x 4 double matrix each.
n = 20000;
times = (0:n-1) / 1000;
values = rand (n, 4);
small = struct ('fsig', double ('1FQ0'), 'stream', 0, 'time', num2cell (times), ...
                'data', num2cell (struct ('MD_1FQ0', num2cell (values, 2)).'));
t = medians_of (9, {@() write_module(M, fileMex, small), @() floor_check_mex(small)});
print_line (sprintf ('%d small frames, module', n), t(1), 'reading MEX', t(2), 1.3);
fprintf ('  module %.0f frames/s\n', n / t(1));

% 3. 100,000 small frames against Octave's fwrite loop.
n = 100000;
times = (0:n-1) / 1000;
values = rand (n, 4);
small = struct ('fsig', double ('1FQ0'), 'stream', 0, 'time', num2cell (times), ...
                'data', num2cell (struct ('MD_1FQ0', num2cell (values, 2)).'));
t = medians_of (3, {@() write_module(M, fileMex, small), @() floor_check_mex(small)});
tRef = medians_of (1, {@() write_reference_small(fileRef, times, values)});
fprintf ('%d frames of 1x4 doubles: module %.3f s (%.0f frames/s), reading MEX %.3f s, fwrite loop %.3f s (%.0f frames/s)\n', ...
         n, t(1), n / t(1), t(2), tRef, n / tRef);
a = file_bytes (fileMex);
b = file_bytes (fileRef);
fprintf ('  file sizes: module %d bytes, fwrite loop %d bytes, identical bytes: %d\n', ...
         numel (a), numel (b), isequal (a, b));
clear a b small;

% 4. Peak memory for one frame of an N-byte matrix.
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
delete (fileFloor);
delete (fileRef);
