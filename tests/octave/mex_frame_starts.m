function starts = mex_frame_starts (bytes)
  % 0-based offsets of the data frames of the bytes of an SDIF file (header
  % chunks left out), then the end of the last frame.
  be32 = @(at) sum (double (bytes(at+1:at+4)(:)) .* [16777216; 65536; 256; 1]);
  starts = [];
  at = 16;
  while (at + 8 <= numel (bytes))
    sig = char (bytes(at+1:at+4)(:)).';
    if (! any (strcmp (sig, {'1NVT', '1TYP', '1IDS'})))
      starts(end+1) = at;
    end
    at += 8 + be32 (at + 4);
  end
  starts(end+1) = at;
end
