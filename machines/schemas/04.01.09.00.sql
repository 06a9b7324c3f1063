/* Release 04.01.09.00: what it has beyond 04.01.07.00 (04.01.08.00 is the
   same as 04.01.07.00). The directory-sync administrator's application
   reaches object class 121. */

insert vorn.QMSVMAppObjectMap values (39, 121)
go
