/* Release 04.03.10.00: what it has beyond 04.03.08.00 (04.03.09.00 is the
   same as 04.03.08.00). A customer profile whose password expiry count is
   set expires passwords. */

CREATE FUNCTION vorn.PsswdExpiryBeforePsswdExpiryCountUpdate() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.PsswdExpiryCount > 0 THEN
    NEW.PsswdExpiry := 1;
  END IF;
  RETURN NEW;
END $$
go
CREATE TRIGGER PsswdExpiryBeforePsswdExpiryCountUpdate BEFORE UPDATE OF PsswdExpiryCount ON vorn.QMCustProf
    FOR EACH ROW EXECUTE FUNCTION vorn.PsswdExpiryBeforePsswdExpiryCountUpdate()
go
