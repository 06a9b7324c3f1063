/* vxupgref.sql: the reference rows an upgraded server takes on: the manager
   tool's applications and objects, the class map.

   A script of the database install: statements separated by lines that
   hold only "go", each run through the install's idempotent executor, so
   that the script runs again over a database that holds part of it: names
   are bare (the login running the script owns what it makes), every row is
   an INSERT INTO with a column list whose first column tells the row apart,
   and what no catalog probe covers (trigger functions, rows of a composite
   key) checks for itself. Settings are named in double braces and filled
   from the machine's secrets store when the script runs. */

/* The manager tool's applications (3 is the system administrator's, 39 the
   directory-sync administrator's) and what each may reach. */
INSERT INTO QMSVMApplication (SVMAppId, AppName)
  VALUES (1, 'SonavaultManager')
go

INSERT INTO QMSVMApplication (SVMAppId, AppName)
  VALUES (2, 'WebAdministrator')
go

INSERT INTO QMSVMApplication (SVMAppId, AppName)
  VALUES (3, 'SystemAdministrator')
go

INSERT INTO QMSVMApplication (SVMAppId, AppName)
  VALUES (39, 'SyncAgentAdmin')
go

DO $install$ BEGIN
  INSERT INTO QMSVMAppObjectMap (SVMAppId, ObjectClassId) VALUES
    (1, 23),
    (1, 25),
    (2, 23),
    (3, 23),
    (3, 25),
    (3, 26),
    (3, 30),
    (3, 73),
    (3, 74),
    (3, 108),
    (39, 23),
    (39, 25),
    (39, 26),
    (39, 30),
    (39, 73),
    (39, 74),
    (39, 87),
    (39, 100),
    (39, 108),
    (39, 110),
    (39, 111),
    (39, 112),
    (39, 113),
    (39, 114),
    (39, 115),
    (39, 117),
    (39, 118),
    (39, 119),
    (39, 120),
    (39, 121)
  ON CONFLICT DO NOTHING;
END $install$
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMMBoxUser', 23, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMCOS', 25, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMCustProf', 26, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMMsgLocation', 30, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('VXASDN', 73, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMEmailAccount', 74, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMHolidays', 87, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('VXSwitch', 100, 0, 0, 0, 2)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMEmailServer', 108, 0, 0, 0, 1)
go
