/* Release 04.00.00.00: what it has beyond 03.12.04.00. The Active
   Directory server types find their users by objectGUID. */

UPDATE vorn.QMDirSyncServerType
    SET DefaultTaskFilter = '(&(|(objectclass=User)(objectclass=inetOrgPerson))(telephoneNumber=*)(sn=*)(givenName=*)(objectGUID=*))',
        DefaultUniqueKey = 'objectGUID'
    WHERE TypeID = 4
go
UPDATE vorn.QMDirSyncServerType
    SET DefaultTaskFilter = '(&(objectclass=User)(telephoneNumber=*)(sn=*)(givenName=*)(objectGUID=*))',
        DefaultUniqueKey = 'objectGUID'
    WHERE TypeID = 5
go
