% MORVEL_READ_HANDLER  Read SDIF files (Sound Description Interchange Format).
%   Morvel_read_handler is a MEX module: every call names a command first.
%   It reads files into exactly the structures Morvel_write_handler takes:
%   frames and header read here, given to the writer's 'open' and 'write',
%   write a file with the same frames and header chunks (the stream ID
%   table aside).
%
%   H = Morvel_read_handler('open', NAME)
%       Opens the SDIF file NAME for reading; returns the handle H (uint64).
%       NAME may end in '::' and a selection: #1-3 streams, :1TRC frame
%       signatures, /1TRC matrices, _1-5 rows, .2 columns, @0.5-1.5 times.
%
%   HEADER = Morvel_read_handler('header', H)
%       The header as the writer's 'open' takes it: NVT (N-by-2 cell,
%       tables separated by a row of empty cells), TYP.MTD (msig, cname),
%       TYP.FTD (fsig, msig as n-by-4 codes, mname) and IDS (id, source,
%       treeway); the file's own declarations only.
%
%   FRAMES = Morvel_read_handler('read', H)
%   FRAMES = Morvel_read_handler('read', H, N)
%       The next N selected frames (all remaining ones without N) as a
%       1-by-k structure array with the fields fsig (1-by-4 codes), stream,
%       time and data (one field MD_<signature> per matrix, in file order);
%       1-by-0 at the end.  The class follows the SDIF data type (64-bit
%       float double, 32-bit float single, integers int8 ... uint32, text
%       char); the shape is the file's rows by columns.
%
%   D = Morvel_read_handler('index', H)
%       time, stream, fsig (k-by-4) and nbmatrix of every selected frame,
%       without reading matrix data; the reading position stays.
%
%   T = Morvel_read_handler('seek', H, TIME)
%       The next read starts at the first selected frame at or after TIME;
%       T is its time, or [] when there is none.
%
%   Morvel_read_handler('rewind', H)
%       Back to the first frame.
%
%   C = Morvel_read_handler('columns', H, MSIG)
%       The column names of matrix type MSIG (4 character codes or a
%       4-character text) as the file sees it, predefined part included;
%       1-by-0 for an unknown type.
%
%   [FRAMES, HEADER] = Morvel_read_handler('load', NAME)
%       Opens NAME, reads the header and every selected frame, closes.
%
%   OK = Morvel_read_handler('close', H)
%       Closes the file of H; OK is 1, or 0 when H names no open file.
%
%   Morvel_read_handler('clear')      closes all files
%   Morvel_read_handler('version')    prints the module's version
%   Morvel_read_handler('help')       prints the list of commands
%
%   What cannot be delivered comes with a warning: Morvel_read_handler:datatype
%   (a matrix of a data type no class holds, skipped), :damaged (a damaged or
%   truncated file: the complete frames before the damage are delivered),
%   :duplicate and :signature (a matrix whose signature is taken or cannot
%   name a field).  Errors carry identifiers Morvel_read_handler:<what>.
%
%   Example (the file of the Morvel_write_handler example):
%       [frames, header] = Morvel_read_handler('load', 'tracks.sdif::1TRC');
%       tracks = frames(1).data.MD_1TRC;
%       h = Morvel_read_handler('open', 'tracks.sdif');
%       d = Morvel_read_handler('index', h);
%       names = Morvel_read_handler('columns', h, '1TRC');
%       Morvel_read_handler('close', h);
