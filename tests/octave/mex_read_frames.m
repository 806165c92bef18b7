function [frames, header] = mex_read_frames (path)
  % Reads an SDIF file with fread in big-endian order: the 16-byte general
  % header as [signature-code-words size version types-version] and every
  % frame after it (header chunks included) with its matrices.  Matrix data
  % come back rows-by-columns in the MATLAB class of the data type.
  fid = fopen (path, 'r', 'ieee-be');
  if (fid < 0)
    error ('mex:read', 'cannot open %s', path);
  end
  cleaner = onCleanup (@() fclose (fid));
  sig = fread (fid, [1 4], 'uint8=>char');
  if (! strcmp (sig, 'SDIF'))
    error ('mex:read', '%s: no SDIF general header', path);
  end
  header = fread (fid, [1 3], 'uint32');
  frames = struct ('sig', {}, 'size', {}, 'time', {}, 'stream', {}, 'matrices', {});
  while (true)
    sig = fread (fid, [1 4], 'uint8=>char');
    if (numel (sig) < 4)
      break;
    end
    f.sig = sig;
    f.size = fread (fid, 1, 'uint32');
    f.time = fread (fid, 1, 'float64');
    f.stream = fread (fid, 1, 'uint32');
    nb = fread (fid, 1, 'uint32');
    used = 16;
    f.matrices = {};
    for k = 1:nb
      m.sig = fread (fid, [1 4], 'uint8=>char');
      m.type = fread (fid, 1, 'uint32');
      m.rows = fread (fid, 1, 'uint32');
      m.cols = fread (fid, 1, 'uint32');
      switch (m.type)
        case 8,      prec = 'float64=>double'; width = 8;
        case 4,      prec = 'float32=>single'; width = 4;
        case 257,    prec = 'int8=>int8';      width = 1;
        case 258,    prec = 'int16=>int16';    width = 2;
        case 260,    prec = 'int32=>int32';    width = 4;
        case 513,    prec = 'uint8=>uint8';    width = 1;
        case 514,    prec = 'uint16=>uint16';  width = 2;
        case 516,    prec = 'uint32=>uint32';  width = 4;
        case 769,    prec = 'uint8=>char';     width = 1;
        otherwise,   error ('mex:read', 'unknown data type %d', m.type);
      end
      count = m.rows * m.cols;
      data = fread (fid, count, prec);
      if (numel (data) != count)
        error ('mex:read', '%s: matrix %s cut short', path, m.sig);
      end
      m.data = reshape (data, m.cols, m.rows).';
      bytes = count * width;
      padding = mod (8 - mod (bytes, 8), 8);
      fread (fid, padding, 'uint8');
      used += 16 + bytes + padding;
      f.matrices{end+1} = m;
    end
    if (used != f.size)
      error ('mex:read', 'frame %s declares %d bytes, holds %d', f.sig, f.size, used);
    end
    frames(end+1) = f;
  end
end
