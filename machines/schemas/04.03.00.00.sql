/* Release 04.03.00.00: what it has beyond 04.02.06.00 (04.02.06.00 already
   has the maps 17 to 22 and 04.02.05.00 the property index, which this
   release keeps as they are). The middle-name maps are gone, and the
   Active Directory types filter without cn=*, key on objectGUID and
   quick-search the surname too. */

DELETE FROM vorn.QMDirSyncDefSchemaMap WHERE DestAttrib = 'MiddleName'
go
DELETE FROM vorn.QMDirSyncSchemaMap WHERE DestAttrib = 'MiddleName'
go
DELETE FROM vorn.QMDirSyncServerType WHERE TypeID IN (4, 5)
go
insert vorn.QMDirSyncServerType values (4, 4, 3, '2003', 'Active Directory 2003', 1,
    '(&(|(objectclass=User)(objectclass=inetOrgPerson))(telephoneNumber=*)(sn=*)(givenName=*))',
    'inetOrgPerson', 'objectGUID',
    '(&(|(objectclass=User)(objectclass=inetOrgPerson))(|(telephoneNumber=~v~)(cn=~v~)(sn=~v~)))',
    'cn=~u~,cn=Users,~s~')
go
insert vorn.QMDirSyncServerType values (5, 4, 3, '2000', 'Active Directory 2000', 1,
    '(&(objectclass=User)(telephoneNumber=*)(sn=*)(givenName=*))',
    'User', 'objectGUID', '(&(objectclass=User)(|(telephoneNumber=~v~)(cn=~v~)(sn=~v~)))', 'cn=~u~,cn=Users,~s~')
go
