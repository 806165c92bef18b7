% Benchmark of the Morvel_read_handler module inside Octave, each figure beside
% its floor, all in one run:
%   1. one frame holding a 1000 x 1000 double matrix: "read" against Octave's
%      own fread of the same bytes (transposed, as SDIF stores rows) and
%      against a trivial MEX that reads the bytes with one fread and swaps and
%      transposes them into a new array in one pass (floor_fread_transpose);
%   2. 100,000 frames of one 1 x 4 double matrix: "read" of all of them
%      against a trivial MEX that only creates a structure array of that
%      shape from C data (floor_struct_array, the host's own array creation),
%      and beside them a plain Octave reader (fread calls filling a
%      preallocated structure array);
%   3. "index" of that file and a "seek" to its middle, in milliseconds;
%   4. peak memory while reading one frame of an N-byte matrix, above the
%      idle process (Linux: the peak is reset through /proc/self/clear_refs),
%      in a fresh Octave process.
%
%   octave-cli --no-gui --norc --no-history --path build/release/frontend \
%       --path build/release/bench/mex bench/bench_read_mex.m
%
% Times are the best of several runs, taken in turns (of a few calls each),
% so that a busy machine slows every side alike.  The files go to SDIF_BENCH_DIR (default: tempdir).
%
% Whether an array of the size of case 1 lands in memory the process has
% used before (no page faults) or in fresh pages depends on the C library's
% heap trimming, that is on the process's history, and can shift one side by
% milliseconds.  For a comparison of the work alone, run with the heap kept:
%   GLIBC_TUNABLES=glibc.malloc.trim_threshold=4294967296:glibc.malloc.mmap_threshold=4294967296 \
%       octave-cli ... bench/bench_read_mex.m

dirOut = getenv ('SDIF_BENCH_DIR');
if (isempty (dirOut))
  dirOut = tempdir;
end
W = @Morvel_write_handler;
R = @Morvel_read_handler;
W ('clear');
R ('clear');

function write_file (W, file, frames)
  h = W ('open', file);
  W ('write', h, frames);
  W ('close', h);
end

% Best time of each function, the functions called in turns of reps calls
% each: within its turn every side reaches the heap state its own calls
% leave, rather than one that the other sides' frees happen to leave.
function best = best_in_turns (rounds, reps, fs)
  best = inf (1, numel (fs));
  for r = 1:rounds
    for k = 1:numel (fs)
      for j = 1:reps
        tic;
        fs{k} ();
        best(k) = min (best(k), toc);
      end
    end
  end
end

function x = read_module (R, h)
  R ('rewind', h);
  x = R ('read', h);
end

function x = read_octave_big (fid, offset)
  fseek (fid, offset, 'bof');
  x = fread (fid, [1000 1000], 'double', 0, 'ieee-be')';
end

% The frames of the small file: frame header, matrix header, the values.
function frames = read_octave_small (file, n)
  frames = struct ('fsig', cell (1, n), 'stream', [], 'time', [], 'data', []);
  fid = fopen (file, 'r', 'ieee-be');
  fseek (fid, 16, 'bof');
  for i = 1:n
    fsig = fread (fid, [1 4], 'uint8=>double');
    fread (fid, 1, 'uint32');
    time = fread (fid, 1, 'float64');
    stream = fread (fid, 1, 'uint32');
    fread (fid, 1, 'uint32');
    msig = fread (fid, [1 4], 'uint8=>char');
    dims = fread (fid, 3, 'uint32');
    values = fread (fid, [dims(3) dims(2)], 'float64').';
    frames(i).fsig = fsig;
    frames(i).stream = stream;
    frames(i).time = time;
    frames(i).data = struct (['MD_' msig], values);
  end
  fclose (fid);
end

% 1. One 1000 x 1000 double frame (8 MB).
fileBig = fullfile (dirOut, 'bench_read_big.sdif');
A = rand (1000);
write_file (W, fileBig, struct ('fsig', double ('1TRC'), 'stream', 0, 'time', 0, 'data', struct ('MD_1TRC', A)));
d = dir (fileBig);
offset = d.bytes - 8e6;
h = R ('open', fileBig);
fid = fopen (fileBig, 'r');
x = read_module (R, h);
assert (isequal (x.data.MD_1TRC, A));
assert (isequal (read_octave_big (fid, offset), A));
assert (isequal (floor_fread_transpose (fileBig, offset, 1000, 1000), A));
t = best_in_turns (10, 3, {@() read_module(R, h), @() read_octave_big(fid, offset), ...
                        @() floor_fread_transpose(fileBig, offset, 1000, 1000)});
fclose (fid);
R ('close', h);
fprintf ('1000x1000 double frame: module %.2f ms; Octave fread %.2f ms: %.2fx as fast (required >= 1.5); trivial MEX %.2f ms: module takes %.2fx its time (required <= 1.3)\n', ...
         1e3 * t(1), 1e3 * t(2), t(2) / t(1), 1e3 * t(3), t(1) / t(3));
clear x A;

% 2. 100,000 frames of one 1 x 4 double matrix.
n = 100000;
fileSmall = fullfile (dirOut, 'bench_read_small.sdif');
times = (0:n-1) / 1000;
small = struct ('fsig', double ('1FQ0'), 'stream', 0, 'time', num2cell (times), ...
                'data', num2cell (struct ('MD_1FQ0', num2cell (rand (n, 4), 2)).'));
write_file (W, fileSmall, small);
h = R ('open', fileSmall);
x = read_module (R, h);
assert (isequal (x, small));
clear x;
t = best_in_turns (5, 1, {@() read_module(R, h), @() floor_struct_array(n)});
R ('close', h);
tic;
y = read_octave_small (fileSmall, n);
tOctave = toc;
assert (isequal (y, small));
clear y small;
fprintf ('100000 frames of 1x4 doubles: module %.3f s; trivial MEX creating the structure array %.3f s: module %.2fx as fast (required >= 0.7); Octave fread loop %.3f s (%.1fx the module''s time)\n', ...
         t(1), t(2), t(2) / t(1), tOctave, tOctave / t(1));

% 3. "index" and a "seek" to the middle of that file.
tIndex = inf;
tSeekFresh = inf;
tSeekIndexed = inf;
for r = 1:5
  h = R ('open', fileSmall);
  tic;
  d = R ('index', h);
  tIndex = min (tIndex, toc);
  tic;
  found = R ('seek', h, times(n / 2));
  tSeekIndexed = min (tSeekIndexed, toc);
  R ('close', h);
  h = R ('open', fileSmall);
  tic;
  found = R ('seek', h, times(n / 2));
  tSeekFresh = min (tSeekFresh, toc);
  R ('close', h);
end
assert (numel (d.time), n);
assert (found, times(n / 2));
fprintf ('index of the 100000 frames: %.1f ms; seek to the middle: %.2f ms after index, %.1f ms on a fresh handle (frames entered without their data)\n', ...
         1e3 * tIndex, 1e3 * tSeekIndexed, 1e3 * tSeekFresh);

% 4. Peak memory while reading one frame of an N-byte matrix, in a fresh
%    Octave process started for it: in this one the reading could reuse
%    memory the cases above have freed, and the figure would come out low.
if (exist ('/proc/self/clear_refs', 'file'))
  N = 256 * 2^20;
  fileMem = fullfile (dirOut, 'bench_read_memory.sdif');
  B = rand (N / 8 / 4096, 4096);
  write_file (W, fileMem, struct ('fsig', double ('1TRC'), 'stream', 0, 'time', 0, 'data', struct ('MD_1TRC', B)));
  clear B;
  probe = [ ...
    'kb = @(f) str2double (regexp (fileread (''/proc/self/status''), [f '':\s*(\d+)\s*kB''], ''tokens'', ''once''){1}); ' ...
    'h = Morvel_read_handler (''open'', ''' fileMem '''); ' ...
    'idle = kb (''VmRSS''); ' ...
    'fid = fopen (''/proc/self/clear_refs'', ''w''); fprintf (fid, ''5''); fclose (fid); ' ...
    'x = Morvel_read_handler (''read'', h); ' ...
    'printf (''%d\n'', kb (''VmHWM'') - idle);'];
  octave = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
  [status, out] = system (sprintf ('"%s" --no-gui --norc --no-history --quiet --path "%s" --eval "%s"', ...
                                   octave, fileparts (which ('Morvel_read_handler')), probe));
  if (status == 0)
    above = str2double (strtrim (out)) * 1024;
    fprintf ('peak memory reading a %d MB matrix: %.0f MB above idle (%.2f x N; bound 2 x N)\n', ...
             N / 2^20, above / 2^20, above / N);
  else
    fprintf ('peak memory: the measuring process failed: %s\n', out);
  end
  delete (fileMem);
end
delete (fileBig);
delete (fileSmall);
