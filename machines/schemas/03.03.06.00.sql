/* Release 03.03.06.00: what it has beyond 03.02.01.00. Classes of service
   take the e-mail client's options, mailboxes their message rules, and
   users their message-waiting numbers in a table of their own (QMMBoxUser
   still carries MWIDN). 03.03.06.01 is the same. */

ALTER TABLE vorn.QMCOS ADD LotusNotesAgent tBoolean NOT NULL DEFAULT 0
go
ALTER TABLE vorn.QMCOS ADD RememberPswd tBoolean NOT NULL DEFAULT 0
go
ALTER TABLE vorn.QMCOS ADD CustCoverSheet varchar(510) NOT NULL DEFAULT ''
go
ALTER TABLE vorn.QMCOS ADD BlockVoiceForward tBoolean NOT NULL DEFAULT 0
go
ALTER TABLE vorn.QMCOS ADD MsgForwardCap tBoolean NOT NULL DEFAULT 0
go
ALTER TABLE vorn.QMCOS ADD ConvertToWav integer DEFAULT 0
go
ALTER TABLE vorn.QMCOS ADD IncludeMsgHeader integer DEFAULT 0
go
ALTER TABLE vorn.QMCOS ADD IncludeCoverPage integer DEFAULT 0
go
ALTER TABLE vorn.QMCOS ADD UseAddressBook integer DEFAULT 0
go
ALTER TABLE vorn.QMCOS ADD AddressBookPath varchar(256) DEFAULT ''
go
ALTER TABLE vorn.QMCOS ADD GWSentFolder tBoolean DEFAULT 1
go

/* One message rule a mailbox; the administrator's mailbox has its empty rule. */
CREATE TABLE vorn.QMMsgRule (
    MailboxID         INTEGER       NOT NULL DEFAULT 0,
    RuleID            INTEGER       DEFAULT 0,
    RuleFilter        VARCHAR(510)  DEFAULT '',
    RuleEnabled       tBoolean      DEFAULT 0,
    RecipientType     INTEGER       DEFAULT 0,
    RecipientAddress  VARCHAR(510)  DEFAULT '',
    VbkToWav          tBoolean      DEFAULT 0,
    MarkAsRead        INTEGER       DEFAULT 0,
    PRIMARY KEY (MailboxID ASC),
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE RESTRICT ON UPDATE RESTRICT
)
go
insert vorn.QMMsgRule values (11, 0, '', 0, 0, '', 0, 0)
go

/* The message-waiting numbers of each user. */
CREATE TABLE vorn.QMMWI (
    MWIDN          tWDN      DEFAULT '',
    MWIDNEnabled   tBoolean  DEFAULT 0,
    UserID         tUserID   DEFAULT '',
    PRIMARY KEY (MWIDN ASC, UserID ASC)
)
go

insert vorn.QMCounter values (58, 9, 'RuleID', 'QMMsgRule')
go
