function texts = mex_chunk_text (path, signature)
  % The texts (up to their NUL) of the header chunks with the signature,
  % and their stream IDs as a second output.
  frames = mex_read_frames (path);
  frames = frames(strcmp ({frames.sig}, signature));
  texts = cell (1, numel (frames));
  for i = 1:numel (frames)
    t = frames(i).matrices{1}.data.';
    z = find (t == char (0), 1);
    if (! isempty (z))
      t = t(1:z-1);
    end
    texts{i} = t;
  end
end
