/* qmpopapp.sql: the client applications.

   A script of the database install: statements separated by lines that
   hold only "go", each run through the install's idempotent executor, so
   that the script runs again over a database that holds part of it: names
   are bare (the login running the script owns what it makes), every row is
   an INSERT INTO with a column list whose first column tells the row apart,
   and what no catalog probe covers (trigger functions, rows of a composite
   key) checks for itself. Settings are named in double braces and filled
   from the machine's secrets store when the script runs. */

INSERT INTO QMClientApps (ClientAppID, ClientAppName)
  VALUES (1, 'Appcraft')
go

INSERT INTO QMClientApps (ClientAppID, ClientAppName)
  VALUES (2, 'Sonavault Manager')
go
