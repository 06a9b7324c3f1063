/* Release 04.01.07.00: what it has beyond 04.01.06.00. The product's own
   directory type is release 4.00's, the given-name maps no longer check
   before linking, users carry their external link status, jobs their
   linking options, entry links are unique by source values, and a rule
   tells why it is disabled. */

UPDATE vorn.QMDirSyncServerType SET Subtype = '4.00', Description = 'Sonavault 4.00'
    WHERE Description = 'Sonavault 3.10'
go
UPDATE vorn.QMDirSyncDefSchemaMap SET CheckBeforeLink = 0 WHERE DefSchemaMapID IN (2, 10)
go
ALTER TABLE vorn.QMMBoxUser ADD ExternalLinkStatus Integer DEFAULT 0
go
ALTER TABLE vorn.QMDirSyncJob ADD LinkingOptions Integer DEFAULT 1
go
/* (XAK1QMDirSyncEntryMap stays the index on SchemaProfID.) */
CREATE UNIQUE INDEX XAK2QMDirSyncEntryMap ON vorn.QMDirSyncEntryMap (SourceValues ASC)
go
/* 0 for an enabled rule, 1 for a disabled one. */
ALTER TABLE vorn.QMMsgRule ADD RuleNDisabledReason Integer DEFAULT 0
go
UPDATE vorn.QMMsgRule SET RuleNDisabledReason = 1 WHERE RuleEnabled = 0
go
