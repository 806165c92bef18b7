% MORVEL_WRITE_HANDLER  Write SDIF files (Sound Description Interchange Format).
%   Morvel_write_handler is a MEX module: every call names a command first.
%
%   H = Morvel_write_handler('open', FILENAME)
%   H = Morvel_write_handler('open', FILENAME, HEADER)
%       Creates FILENAME for writing and writes its header; returns the
%       handle H (uint64) of this opening.  HEADER (optional, [] for none) is
%       one structure with the fields
%         NVT  name-value tables: an N-by-2 cell array of text names and
%              text values, one pair per row; a row whose name is not a text
%              (for example {[], []}) starts the next table;
%         TYP  type definitions: TYP.MTD matrix types (fields msig, cname)
%              and TYP.FTD frame types (fields fsig, msig as n-by-4 codes,
%              mname).
%       Opening a file that another handle still writes closes that handle
%       first (warning Morvel_write_handler:reopened).  A failed open leaves
%       no file behind.  '', '-', 'stdin', 'stdout', 'stderr' and names
%       holding '::' are refused.
%
%   N = Morvel_write_handler('write', H, FRAMES)
%       Appends the frames of the structure array FRAMES to the file of H
%       and returns how many were written.  Each frame has the fields
%         fsig    frame signature: four characters ('1TRC' or double('1TRC'))
%         stream  stream number, an integer from 0 to 4294967295
%         time    a finite number (times that go back warn once per file,
%                 Morvel_write_handler:timeorder)
%         data    a structure whose fields MD_<signature> (for example
%                 MD_1TRC) hold 2-D matrices; [] or struct() for none.
%       double, single, int8/16/32, uint8/16/32 and char matrices keep
%       their class as SDIF data type and their shape; a text is one row.
%
%   OK = Morvel_write_handler('close', H)
%       Closes the file of H; OK is 1, or 0 when H names no open file.
%
%   TF = Morvel_write_handler('issdif', FILENAME)
%       1 when FILENAME is an SDIF file, else 0 (needs an output).
%
%   Morvel_write_handler('clear')      closes all files
%   Morvel_write_handler('version')    prints the module's version
%   Morvel_write_handler('help')       prints the list of commands
%
%   Every error carries an identifier Morvel_write_handler:<what>, for
%   example Morvel_write_handler:frame or Morvel_write_handler:handle.
%
%   Example:
%       frame.fsig = '1TRC';
%       frame.stream = 0;
%       frame.time = 0.5;
%       frame.data.MD_1TRC = single([1 440 0.5 0; 2 880 0.25 0]);
%       h = Morvel_write_handler('open', 'tracks.sdif', ...
%             struct('NVT', {{'creator', 'example'}}, 'TYP', []));
%       n = Morvel_write_handler('write', h, frame);
%       Morvel_write_handler('close', h);
%       Morvel_write_handler('issdif', 'tracks.sdif')
