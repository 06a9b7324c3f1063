/* Release 04.01.06.00: what it has beyond 04.01.05.00. A location's dial
   plan change keeps the codes that the new plan still uses. (The codes and
   ESN access codes of the fresh server's locations are those of their dial
   plans already, so no row changes.) */

DROP TRIGGER BeforeUpdateNetworkLocation
go
/* Nothing to do for an unchanged plan, a move to both plans, or a location
   that had none; otherwise the ESN codes go unless the ESN plan stays (3 to
   1), the ESN access codes go unless the new plan is ESN, and the CDP codes
   go unless the CDP plan stays (3 to 2). */
CREATE OR REPLACE FUNCTION vorn.BeforeUpdateNetworkLocation() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF OLD.DialPlan = NEW.DialPlan OR NEW.DialPlan = 3 OR OLD.DialPlan = 0 THEN
    RETURN NEW;
  END IF;
  IF NOT (OLD.DialPlan = 3 AND NEW.DialPlan = 1) THEN
    DELETE FROM QMCodes WHERE Location = NEW.Location AND Type = 2;
  END IF;
  IF NEW.DialPlan <> 1 THEN
    NEW.ESN_AccessCode1 := '';
    NEW.ESN_AccessCode2 := '';
  END IF;
  IF NOT (OLD.DialPlan = 3 AND NEW.DialPlan = 2) THEN
    DELETE FROM QMCodes WHERE Location = NEW.Location AND Type = 1;
  END IF;
  RETURN NEW;
END $$
go
CREATE TRIGGER BeforeUpdateNetworkLocation BEFORE UPDATE ON vorn.QMMsgLocation
    FOR EACH ROW EXECUTE FUNCTION vorn.BeforeUpdateNetworkLocation()
go
