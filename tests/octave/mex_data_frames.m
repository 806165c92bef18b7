function frames = mex_data_frames (path)
  % The frames of a file that are not header chunks.
  frames = mex_read_frames (path);
  keep = ! ismember ({frames.sig}, {'1NVT', '1TYP', '1IDS'});
  frames = frames(keep);
end
