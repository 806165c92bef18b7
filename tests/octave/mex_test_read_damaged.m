function mex_test_read_damaged (tmp, varargin)
  % Damaged copies of a written file in the host: cut at every frame
  % boundary and inside every frame, a size field that lies, an
  % unconvertible data type.  The frames before the damage come back, the
  % warning has its identifier (lastwarn, warning ('off', id)), and the
  % handle can still be closed.
  W = @Morvel_write_handler;
  R = @Morvel_read_handler;
  W ('clear');
  R ('clear');
  n = 6;
  frames = struct ('fsig', double ('1TRC'), 'stream', 0, 'time', num2cell (0:n-1), 'data', []);
  for i = 1:n
    frames(i).data = struct ('MD_1TRC', [1 2 3 i], 'MD_1ABC', int32 ([i; 2 * i]));
  end
  p = fullfile (tmp, 'good.sdif');
  h = W ('open', p, struct ('NVT', {{'creator', 'damage test'}}));
  W ('write', h, frames);
  W ('close', h);
  fid = fopen (p, 'r');
  bytes = fread (fid, inf, 'uint8=>uint8');
  fclose (fid);
  starts = mex_frame_starts (bytes);
  assert (numel (starts), n + 1);
  q = fullfile (tmp, 'damaged.sdif');
  id = 'Morvel_read_handler:damaged';

  % Cut at every frame boundary (a shorter file) and inside every frame.
  for k = 1:n
    for cut = [starts(k), starts(k) + 2, starts(k) + 20, starts(k) + 30, starts(k + 1) - 1]
      put (q, bytes(1:cut));
      lastwarn ('');
      got = R ('load', q);
      [msg, wid] = lastwarn ();
      assert (numel (got), k - 1);
      if (k > 1)
        assert (isequal (got, R ('load', [p '::@0-' num2str(k - 1.5)])));
      end
      if (cut == starts(k))
        assert (isempty (wid), msg);
      else
        assert (wid, id);
        assert (! isempty (strfind (msg, q)), msg);
        assert (! isempty (strfind (msg, sprintf ('frame %d at byte %d', k, starts(k)))), msg);
      end
    end
  end

  % A size field that lies: frame 3 claims 8 bytes more.
  b = bytes;
  b(starts(3) + 5:starts(3) + 8) = be (double (be32 (bytes, starts(3) + 4)) + 8);
  put (q, b);
  h = R ('open', q);
  lastwarn ('');
  got = R ('read', h);
  [msg, wid] = lastwarn ();
  assert (numel (got), 2);
  assert (wid, id);
  assert (size (R ('read', h)), [1 0]);   % at its end
  assert (R ('close', h), uint32 (1));    % and closed as any handle

  % The identifier switches the warning off.
  warning ('off', id);
  lastwarn ('');
  assert (numel (R ('load', q)), 2);
  assert (isempty (lastwarn ()));
  warning ('on', id);

  % 64-bit integers in the 1TRC matrix of frame 4: that matrix is skipped.
  b = bytes;
  b(starts(4) + 24 + 5:starts(4) + 24 + 8) = be (hex2dec ('0108'));
  put (q, b);
  lastwarn ('');
  got = R ('load', q);
  [msg, wid] = lastwarn ();
  assert (numel (got), n);
  assert (wid, 'Morvel_read_handler:datatype');
  assert (! isempty (strfind (msg, '0x0108')), msg);
  assert (fieldnames (got(4).data), {'MD_1ABC'});
  assert (got(4).data.MD_1ABC, int32 ([4; 8]));
  assert (got(5).data.MD_1TRC, [1 2 3 5]);
end

function put (q, b)
  fid = fopen (q, 'w');
  fwrite (fid, b, 'uint8');
  fclose (fid);
end

function v = be32 (bytes, at)
  v = sum (double (bytes(at+1:at+4)(:)) .* [16777216; 65536; 256; 1]);
end

function b = be (v)
  b = uint8 (mod (floor (v ./ [16777216; 65536; 256; 1]), 256));
end
