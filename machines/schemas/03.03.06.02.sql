/* Release 03.03.06.02, the demo server's: what it has beyond 03.03.06.00.
   The keys that older releases missed on the system distribution lists and
   the web preferences, as the repair pass adds them: each deletes with its
   user and refuses a changed id. */

ALTER TABLE vorn.QMSDL ADD FOREIGN KEY QMMBoxUser (SDLEntry) REFERENCES vorn.QMMBoxUser (MailBoxID)
    ON DELETE CASCADE ON UPDATE RESTRICT
go
ALTER TABLE vorn.QMSDL ADD FOREIGN KEY QMMBoxUser001 (SDLid) REFERENCES vorn.QMMBoxUser (MailBoxID)
    ON DELETE CASCADE ON UPDATE RESTRICT
go
ALTER TABLE vorn.QMWebUserPref ADD FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES vorn.QMMBoxUser (MailBoxID)
    ON DELETE CASCADE ON UPDATE RESTRICT
go
