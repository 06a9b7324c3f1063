/* vxdbschs.sql: the security login's tables, run as that login: the
   encryption level and the master keys, with the level's row.

   A script of the database install: statements separated by lines that
   hold only "go", each run through the install's idempotent executor, so
   that the script runs again over a database that holds part of it: names
   are bare (the login running the script owns what it makes), every row is
   an INSERT INTO with a column list whose first column tells the row apart,
   and what no catalog probe covers (trigger functions, rows of a composite
   key) checks for itself. Settings are named in double braces and filled
   from the machine's secrets store when the script runs. */

/* The product's encryption level: the row 'enclevel' holds a marker text
   encrypted with the pass phrase. */
CREATE TABLE QMEncType (
    KeyName       varchar(32)  NOT NULL,
    Value         binary(324)  NOT NULL DEFAULT '',
    PRIMARY KEY (KeyName ASC)
)
go

/* Master keys: 'Latest' is the current one, 'Key' a retired one. */
CREATE TABLE QMMasterKey (
    KeyID         integer      NOT NULL,
    KeyValue      binary(64)   NOT NULL DEFAULT '',
    Type          varchar(10)  NOT NULL DEFAULT 'Key',
    PRIMARY KEY (KeyID ASC)
)
go

/* A key inserted with the id -1 takes the next number. */
DO $install$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc
                 WHERE proname = 'qmmasterkeynextid' AND pronamespace = (SELECT oid FROM pg_catalog.pg_namespace
                                     WHERE nspname = current_schema())) THEN
CREATE FUNCTION QMMasterKeyNextID () RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.KeyID = -1 THEN
    SELECT COALESCE(MAX(KeyID), 0) + 1 INTO NEW.KeyID FROM vxss.QMMasterKey;
  END IF;
  RETURN NEW;
END $$;
  END IF;
END $install$
go

CREATE TRIGGER QMMasterKeyNextID BEFORE INSERT ON QMMasterKey
    FOR EACH ROW EXECUTE FUNCTION QMMasterKeyNextID()
go

WITH row (KeyName, Value) AS (VALUES ('enclevel', {{marker:40}}))
INSERT INTO QMEncType (KeyName, Value) SELECT * FROM row
 WHERE NOT EXISTS (SELECT 1 FROM QMEncType t WHERE t.KeyName = (SELECT KeyName FROM row))
go
