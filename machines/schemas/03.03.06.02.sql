/* The product database of a server at release 03.03.06.02, as the install
   leaves it. A minimal schema for now: the domains, and the core tables that
   the upgrade's schema steps and data fix-ups start from, with the rows of a
   freshly installed server.

   Made by "svmachine database" as the schema owner vorn, after the tool has
   made that login (its password is a setting, never in this file). The
   statements are those the system sends to the engine, each ended by a line
   that holds only "go". */

CREATE DATATYPE tBoolean smallint CHECK (@value IN (0, 1))
go
CREATE DATATYPE tUserID binary(16)
go
CREATE DATATYPE tWDN varchar(64)
go

/* Classes of service; -1 and 1 to 5 are the defaults. */
CREATE TABLE vorn.QMCOS (
    COSId            integer     NOT NULL,
    COSName          varchar(64) NOT NULL DEFAULT '',
    Counter          integer     NOT NULL DEFAULT 0,
    PRIMARY KEY (COSId ASC)
)
go
insert vorn.QMCOS values (-1, 'System', 0)
go
insert vorn.QMCOS values (1, 'Regular User', 1)
go
insert vorn.QMCOS values (2, 'Basic User', 0)
go
insert vorn.QMCOS values (3, 'Executive User', 0)
go
insert vorn.QMCOS values (4, 'Assistant', 0)
go
insert vorn.QMCOS values (5, 'Administrator', 1)
go

/* Mailbox users and the user creation templates, each known by its UserID.
   MWIDN is the message-waiting number that later releases move to QMMWI. */
CREATE TABLE vorn.QMMBoxUser (
    MailBoxID        integer     NOT NULL,
    UserID           tUserID     NOT NULL,
    MailBoxNum       varchar(30) NOT NULL DEFAULT '',
    FirstName        varchar(64) NOT NULL DEFAULT '',
    LastName         varchar(64) NOT NULL DEFAULT '',
    UserType         integer     NOT NULL DEFAULT 8,
    Userlocation     integer     NOT NULL DEFAULT 0,
    COSID            integer     NOT NULL,
    MWIDN            tWDN        DEFAULT '',
    PRIMARY KEY (MailBoxID ASC),
    FOREIGN KEY QMCOS (COSID) REFERENCES vorn.QMCOS (COSId)
)
go
CREATE UNIQUE INDEX XAK1QMMBoxUser ON vorn.QMMBoxUser (UserID ASC)
go
insert vorn.QMMBoxUser (MailBoxID, UserID, MailBoxNum, FirstName, LastName, UserType, Userlocation, COSID)
    values (1, 0x06000000000000000000000000000000, '', 'Regular User', 'Template', 2, 0, 1)
go
insert vorn.QMMBoxUser (MailBoxID, UserID, MailBoxNum, FirstName, LastName, UserType, Userlocation, COSID)
    values (5, 0x08000000000000000000000000000000, '', 'Administrator', 'Template', 2, 0, 5)
go
insert vorn.QMMBoxUser (MailBoxID, UserID, MailBoxNum, FirstName, LastName, UserType, Userlocation, COSID)
    values (11, 0x20e2b463f919cf11abfd0020af3dfd34, '9999', 'System', 'Administrator', 1024, 2, 5)
go
insert vorn.QMMBoxUser (MailBoxID, UserID, MailBoxNum, FirstName, LastName, UserType, Userlocation, COSID, MWIDN)
    values (21, 0x5d3c1f0a9e2b4c7d8f6a1b2c3d4e5f60, '2001', 'Demo', 'Subscriber', 8, 0, 1, '2001')
go

/* The next id of each table that takes its ids from here. */
CREATE TABLE vorn.QMCounter (
    CounterID        integer     NOT NULL,
    Counter          integer     NOT NULL DEFAULT 1,
    CounterName      varchar(64) NOT NULL DEFAULT '',
    TableName        varchar(64) NOT NULL DEFAULT '',
    PRIMARY KEY (CounterID ASC)
)
go
insert vorn.QMCounter values (1, 22, 'MailBoxID', 'QMMBoxUser')
go
insert vorn.QMCounter values (2, 6, 'COSId', 'QMCOS')
go

/* The e-mail servers that mailboxes reach. */
CREATE TABLE vorn.QMEmailServer (
    ServerID         integer      NOT NULL,
    Description      varchar(120) NOT NULL DEFAULT '',
    FQDN             varchar(120) NOT NULL DEFAULT '',
    IPAddress        varchar(46)  NOT NULL DEFAULT '',
    SMTPFQDN         varchar(120) NOT NULL DEFAULT '',
    SMTPIPAddress    varchar(46)  NOT NULL DEFAULT '',
    PRIMARY KEY (ServerID ASC)
)
go
insert vorn.QMEmailServer values (1, 'Demo mail server', 'mail.svdemo01.example', '192.0.2.25', '', '')
go
