-- The compatibility schema of a product database: the owners' schemas, the
-- catalog views the system probes (names compare without regard to case),
-- the system procedures it calls, and the helpers the driver's statement
-- rewrites call. The cluster's administrator installs it into the template
-- database, so every product database is born with it; running it again
-- brings an older copy up to date.
--
-- Users. SQL Anywhere users are login roles of the cluster, members of
-- sa_user; a user belongs to a database while it holds CONNECT on it. DBA
-- authority is membership in sa_dba, which every other user role is granted
-- to, so a DBA has the rights of every owner (as in SQL Anywhere). Groups and
-- their members are recorded per database and give no rights of their own.

CREATE SCHEMA IF NOT EXISTS svcompat;
CREATE SCHEMA IF NOT EXISTS sys;
CREATE SCHEMA IF NOT EXISTS dbo;
CREATE SCHEMA IF NOT EXISTS vorn;
CREATE SCHEMA IF NOT EXISTS vxss;
CREATE EXTENSION IF NOT EXISTS citext WITH SCHEMA public;

REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA sys, dbo, vorn, vxss TO PUBLIC;
GRANT USAGE, CREATE ON SCHEMA vorn, vxss TO sa_dba;
REVOKE ALL ON SCHEMA svcompat FROM PUBLIC;
GRANT USAGE ON SCHEMA svcompat TO PUBLIC;

CREATE TABLE IF NOT EXISTS svcompat.sa_group (
  group_name public.citext PRIMARY KEY);
CREATE TABLE IF NOT EXISTS svcompat.sa_group_member (
  group_name public.citext NOT NULL,
  member_name public.citext NOT NULL,
  PRIMARY KEY (group_name, member_name));
CREATE TABLE IF NOT EXISTS svcompat.sa_authority (
  user_name public.citext NOT NULL,
  authority text NOT NULL,
  PRIMARY KEY (user_name, authority));
CREATE TABLE IF NOT EXISTS svcompat.sa_user_remarks (
  user_name public.citext PRIMARY KEY,
  remarks text);
CREATE TABLE IF NOT EXISTS svcompat.dbspace_growth (
  dbspace_name public.citext NOT NULL,
  pages bigint NOT NULL,
  added timestamptz NOT NULL DEFAULT now());
REVOKE ALL ON ALL TABLES IN SCHEMA svcompat FROM PUBLIC;

-- Schemas whose objects are the users' own (the catalog views show these).
CREATE OR REPLACE FUNCTION svcompat.sa_user_schema(nsp name) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT nsp NOT IN ('pg_catalog', 'information_schema', 'svcompat', 'sys', 'dbo', 'pg_toast')
         AND nsp NOT LIKE 'pg\_%'
$$;

-- ---------------------------------------------------------------- character data

-- Character data compares without regard to case, as in a database made by
-- the install's dbinit: the driver makes every character column citext, or
-- svcompat.sa_varchar_<n> for one of n characters, a domain over citext that
-- keeps the length (too long a value fails as a right truncation, as
-- varchar(n) would). So =, <>, LIKE, ORDER BY, GROUP BY and unique indexes
-- ignore case; citext keeps LIKE working (a nondeterministic collation
-- would not). The cluster's character classes are Unicode (C.utf8) and its
-- collation C, so that letters beyond ASCII fold too.
CREATE OR REPLACE FUNCTION svcompat.sa_string_too_long(n integer) RETURNS boolean
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
  RAISE EXCEPTION 'Right truncation of string data: more than % characters', n USING ERRCODE = '22001';
END $$;

-- The domains of the lengths a statement names, made when missing.
CREATE OR REPLACE PROCEDURE svcompat.sa_char_types(lengths integer[])
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  n integer;
BEGIN
  FOREACH n IN ARRAY lengths LOOP
    IF n IS NULL OR n < 1 OR n > 32767 THEN
      RAISE EXCEPTION 'Invalid length % of a character type', n USING ERRCODE = '42601';
    END IF;
    CONTINUE WHEN pg_catalog.to_regtype('svcompat.sa_varchar_' || n) IS NOT NULL;
    BEGIN
      EXECUTE format('CREATE DOMAIN svcompat.%I AS public.citext CHECK (CASE WHEN VALUE IS NULL OR '
                     'pg_catalog.length(VALUE::text) <= %s THEN true ELSE svcompat.sa_string_too_long(%s) END)',
                     'sa_varchar_' || n, n, n);
    EXCEPTION WHEN duplicate_object OR unique_violation THEN
      NULL;  -- another connection made it meanwhile
    END;
  END LOOP;
END $$;

-- The length of a character type (through domains made over it): n for
-- svcompat.sa_varchar_<n>, 32767 for citext, NULL for any other type.
CREATE OR REPLACE FUNCTION svcompat.sa_char_length(typ oid) RETURNS integer
LANGUAGE sql STABLE AS $$
  WITH RECURSIVE chain(oid, depth) AS (
    SELECT typ, 0
    UNION ALL
    SELECT t.typbasetype, c.depth + 1 FROM chain c JOIN pg_catalog.pg_type t ON t.oid = c.oid
    WHERE t.typtype = 'd' AND c.depth < 16)
  SELECT CASE WHEN t.typname = 'citext' THEN 32767
              ELSE substring(t.typname FROM '^sa_varchar_([0-9]+)$')::integer END
  FROM chain c JOIN pg_catalog.pg_type t ON t.oid = c.oid
  JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace
  WHERE (n.nspname = 'svcompat' AND t.typname ~ '^sa_varchar_[0-9]+$')
     OR (n.nspname = 'public' AND t.typname = 'citext')
  ORDER BY c.depth
  LIMIT 1
$$;

-- A column type as the engine's catalog names it.
CREATE OR REPLACE FUNCTION svcompat.sa_type_name(typ oid, typmod integer) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT CASE
           WHEN t.typtype = 'd' AND n.nspname <> 'svcompat' THEN t.typname::text
           WHEN svcompat.sa_char_length(typ) = 32767 AND t.typname = 'citext' THEN 'long varchar'
           WHEN svcompat.sa_char_length(typ) IS NOT NULL THEN 'varchar(' || svcompat.sa_char_length(typ) || ')'
           ELSE pg_catalog.format_type(typ, typmod)
         END
  FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace
  WHERE t.oid = typ
$$;

-- Character data against text (a cast, a parameter, a function's result)
-- compares as character data too: without these the text operators would
-- be chosen, and case would count. Written in SQL, so that the planner
-- inlines them and an index on the column still serves.
DO $$
DECLARE
  o record;
BEGIN
  FOR o IN SELECT * FROM (VALUES ('=', 'eq'), ('<>', 'ne'), ('<', 'lt'), ('<=', 'le'), ('>', 'gt'), ('>=', 'ge'))
           AS v(op, fn),
           (VALUES ('citext', 'public.citext', 'text', '$1', '$2::public.citext'),
                   ('text', 'text', 'public.citext', '$1::public.citext', '$2')) AS a(prefix, lefttype, righttype, l, r)
  LOOP
    EXECUTE format('CREATE OR REPLACE FUNCTION public.sa_%s_%s(%s, %s) RETURNS boolean LANGUAGE sql '
                   'IMMUTABLE STRICT PARALLEL SAFE AS %L',
                   o.prefix, o.fn, o.lefttype, o.righttype, format('SELECT %s OPERATOR(public.%s) %s', o.l, o.op, o.r));
    CONTINUE WHEN EXISTS (
      SELECT 1 FROM pg_catalog.pg_operator p JOIN pg_catalog.pg_namespace n ON n.oid = p.oprnamespace
      WHERE n.nspname = 'public' AND p.oprname = o.op AND p.oprcode <> 0
        AND p.oprleft = o.lefttype::pg_catalog.regtype AND p.oprright = o.righttype::pg_catalog.regtype);
    EXECUTE format('CREATE OPERATOR public.%s (LEFTARG = %s, RIGHTARG = %s, FUNCTION = public.sa_%s_%s)',
                   o.op, o.lefttype, o.righttype, o.prefix, o.fn);
  END LOOP;
END $$;

-- The declared width of a column type, as the engine's catalog gives it.
CREATE OR REPLACE FUNCTION svcompat.sa_plain_width(typ oid, typmod integer) RETURNS integer
LANGUAGE sql STABLE AS $$
  WITH b AS (
    SELECT CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END AS base,
           CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE typmod END AS mod
    FROM pg_catalog.pg_type t WHERE t.oid = typ)
  SELECT CASE
           WHEN bt.typname IN ('varchar', 'bpchar') THEN
             CASE WHEN b.mod > 4 THEN b.mod - 4 ELSE 32767 END
           WHEN bt.typname = 'numeric' THEN
             CASE WHEN b.mod > 4 THEN ((b.mod - 4) >> 16) & 65535 ELSE 30 END
           WHEN bt.typname = 'text' THEN 32767
           WHEN bt.typlen > 0 THEN bt.typlen
           ELSE 0
         END
  FROM b JOIN pg_catalog.pg_type bt ON bt.oid = b.base
$$;

CREATE OR REPLACE FUNCTION svcompat.sa_width(typ oid, typmod integer) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT COALESCE(svcompat.sa_char_length(typ), svcompat.sa_plain_width(typ, typmod))
$$;

CREATE OR REPLACE FUNCTION svcompat.sa_scale(typ oid, typmod integer) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN bt.typname = 'numeric' AND m.mod > 4 THEN (m.mod - 4) & 65535 ELSE 0 END
  FROM (SELECT CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END AS base,
               CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE typmod END AS mod
        FROM pg_catalog.pg_type t WHERE t.oid = typ) m
  JOIN pg_catalog.pg_type bt ON bt.oid = m.base
$$;

-- Exact row count of a user table (the catalog's "count"). Counting needs no
-- right on the table, as the engine's catalog shows the count to everyone.
CREATE OR REPLACE FUNCTION svcompat.sa_row_count(rel oid) RETURNS bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  n bigint := 0;
BEGIN
  IF EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace s ON s.oid = c.relnamespace
             WHERE c.oid = rel AND c.relkind IN ('r', 'p')
               AND svcompat.sa_user_schema(s.nspname)) THEN
    EXECUTE format('SELECT count(*) FROM %s', rel::regclass) INTO n;
  END IF;
  RETURN n;
EXCEPTION WHEN undefined_table THEN
  RETURN 0;
END $$;

CREATE OR REPLACE FUNCTION svcompat.sa_in_primary_key(rel oid, col smallint) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_index x
                 WHERE x.indrelid = rel AND x.indisprimary AND col = ANY (x.indkey))
$$;

-- Triggers fire in their ORDER, as in the engine; PostgreSQL fires those of
-- one table, time and event in name order. A trigger of ORDER 1 (or none)
-- keeps its name; one of ORDER n above 1 is named "~<n in five digits>_<name>",
-- which sorts after every plain name (lower-case letters, digits, "_") and
-- by its order. The catalog, DROP TRIGGER and the fingerprint read the name
-- and the order back through these two.
CREATE OR REPLACE FUNCTION svcompat.sa_trigger_name(tgname name) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN tgname LIKE '~%' THEN pg_catalog.regexp_replace(tgname, '^~[0-9]{5}_', '') ELSE tgname::text END
$$;
CREATE OR REPLACE FUNCTION svcompat.sa_trigger_order(tgname name) RETURNS smallint
LANGUAGE sql IMMUTABLE AS $$
  SELECT COALESCE((pg_catalog.regexp_match(tgname, '^~([0-9]{5})_'))[1]::smallint, 1::smallint)
$$;

-- ---------------------------------------------------------------- catalog

-- The names of the catalog views are of svcompat.sa_name: the catalog's own
-- name type (the same bytes, cast without a conversion), which compares as
-- character data does, without regard to case. Its "=" is an SQL function
-- that the planner inlines: besides the case-blind comparison it bounds the
-- catalog's name to the first characters that can compare equal (the asked
-- name's first letter in either case, and the characters beyond ASCII when
-- one of them folds to it), so that a lookup such as name = 'QMMsgRule'
-- reads the catalog's index on names (pg_class, pg_proc) instead of folding
-- every name of the catalog (which allows no index on an expression).
-- A name that is compared is one of the catalog: a text of more than 63
-- bytes is cut to 63 when it becomes a name, as PostgreSQL cuts the names
-- it is given.
DO $$
BEGIN
  IF pg_catalog.to_regtype('svcompat.sa_name') IS NOT NULL THEN
    RETURN;
  END IF;
  CREATE TYPE svcompat.sa_name;
  CREATE FUNCTION svcompat.sa_name_in(cstring) RETURNS svcompat.sa_name
    LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE AS 'namein';
  CREATE FUNCTION svcompat.sa_name_out(svcompat.sa_name) RETURNS cstring
    LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE AS 'nameout';
  CREATE FUNCTION svcompat.sa_name_recv(internal) RETURNS svcompat.sa_name
    LANGUAGE internal STABLE STRICT PARALLEL SAFE AS 'namerecv';
  CREATE FUNCTION svcompat.sa_name_send(svcompat.sa_name) RETURNS bytea
    LANGUAGE internal STABLE STRICT PARALLEL SAFE AS 'namesend';
  CREATE TYPE svcompat.sa_name (INPUT = svcompat.sa_name_in, OUTPUT = svcompat.sa_name_out,
    RECEIVE = svcompat.sa_name_recv, SEND = svcompat.sa_name_send,
    INTERNALLENGTH = 64, ALIGNMENT = char, STORAGE = plain, CATEGORY = 'S', COLLATABLE = true);
  -- Priced above a comparison of names, so that the planner tests a name's
  -- bounds before it folds the name's case.
  CREATE FUNCTION svcompat.sa_name_text(svcompat.sa_name) RETURNS text
    LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE COST 10 AS 'name_text';
  CREATE CAST (name AS svcompat.sa_name) WITHOUT FUNCTION;
  CREATE CAST (svcompat.sa_name AS name) WITHOUT FUNCTION;
  CREATE CAST (svcompat.sa_name AS text) WITH FUNCTION svcompat.sa_name_text(svcompat.sa_name) AS IMPLICIT;
END $$;

-- The comparisons of a name with a name, a text or a character column, in
-- either order, as citext compares. "=" with a name on either side is the
-- lookup above, on that side's name n against the other side's text t: n
-- lies from t's first character folded to lower case up to the next
-- character, or from it in upper case up to the next, or n begins beyond
-- ASCII when t does or t begins with a letter such a character folds to
-- (in the cluster's character classes i and k, of the capital I with a dot
-- and the Kelvin sign: found here). The bounds come from the two immutable
-- functions below, which the planner calls once for a constant t; the
-- planner parses the text of every function it inlines once for each use,
-- so the text is kept short. For a first character beyond ASCII the two
-- ranges are empty.

-- Bound k of t's first character: 0 and 1 from it in lower case up to the
-- next character, 2 and 3 the same in upper case.
CREATE OR REPLACE FUNCTION svcompat.sa_name_bound(t text, k integer) RETURNS name
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  c text := pg_catalog.left(pg_catalog.lower(t COLLATE "default"), 1);
BEGIN
  IF pg_catalog.ascii(c) >= 128 THEN
    RETURN U&'\0080';
  END IF;
  IF k >= 2 THEN
    c := pg_catalog.upper(c);
  END IF;
  IF k % 2 = 1 THEN
    c := pg_catalog.chr(pg_catalog.ascii(c) + 1);
  END IF;
  RETURN c;
END $$;

DO $$
DECLARE
  o record;
  name_type constant text := 'svcompat.sa_name';
  targets text;
  body text;
BEGIN
  SELECT COALESCE(pg_catalog.array_agg(DISTINCT f.c)::text, '{}') INTO targets
  FROM (SELECT pg_catalog.lower(pg_catalog.chr(i) COLLATE "default") AS c
        FROM pg_catalog.generate_series(128, 131071) i WHERE i < 55296 OR i > 57343) f
  WHERE pg_catalog.ascii(f.c) < 128;
  -- Whether a name beyond ASCII can equal t: t begins beyond ASCII or with
  -- a letter that such a character folds to.
  EXECUTE format('CREATE OR REPLACE FUNCTION svcompat.sa_name_beyond_ascii(t text) RETURNS boolean '
                 'LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS %L',
                 format('DECLARE f text := pg_catalog.left(pg_catalog.lower(t COLLATE "default"), 1); '
                        'BEGIN RETURN pg_catalog.ascii(f) >= 128 OR f = ANY (%L::text[]); END', targets));
  FOR o IN SELECT * FROM (VALUES ('=', 'eq', '<>'), ('<>', 'ne', '='), ('<', 'lt', '>='), ('<=', 'le', '>'),
                                 ('>', 'gt', '<='), ('>=', 'ge', '<'))
                         AS v(op, fn, negator),
                         (VALUES ('name', name_type, name_type), ('name_text', name_type, 'text'),
                                 ('text_name', 'text', name_type), ('name_citext', name_type, 'public.citext'),
                                 ('citext_name', 'public.citext', name_type)) AS a(prefix, lefttype, righttype)
  LOOP
    body := format('SELECT $1::text::public.citext OPERATOR(public.%s) $2::text::public.citext', o.op);
    IF o.op = '=' THEN
      body := format(
        'SELECT ((%1$s >= (svcompat.sa_name_bound(%2$s, 0) COLLATE "C")'
        ' AND %1$s < (svcompat.sa_name_bound(%2$s, 1) COLLATE "C"))'
        ' OR (%1$s >= (svcompat.sa_name_bound(%2$s, 2) COLLATE "C")'
        ' AND %1$s < (svcompat.sa_name_bound(%2$s, 3) COLLATE "C"))'
        ' OR (svcompat.sa_name_beyond_ascii(%2$s) AND %1$s >= (U&''\0080''::name COLLATE "C")))'
        ' AND $1::text::public.citext OPERATOR(public.=) $2::text::public.citext',
        CASE WHEN o.lefttype = name_type THEN '$1::name' ELSE '$2::name' END,
        CASE WHEN o.lefttype = name_type THEN '$2::text' ELSE '$1::text' END);
    END IF;
    EXECUTE format('CREATE OR REPLACE FUNCTION public.sa_%s_%s(%s, %s) RETURNS boolean LANGUAGE sql '
                   'IMMUTABLE PARALLEL SAFE AS %L', o.prefix, o.fn, o.lefttype, o.righttype, body);
    CONTINUE WHEN EXISTS (
      SELECT 1 FROM pg_catalog.pg_operator p JOIN pg_catalog.pg_namespace n ON n.oid = p.oprnamespace
      WHERE n.nspname = 'public' AND p.oprname = o.op AND p.oprcode <> 0
        AND p.oprleft = o.lefttype::pg_catalog.regtype AND p.oprright = o.righttype::pg_catalog.regtype);
    EXECUTE format('CREATE OPERATOR public.%s (LEFTARG = %s, RIGHTARG = %s, FUNCTION = public.sa_%s_%s, '
                   'COMMUTATOR = OPERATOR(public.%s), NEGATOR = OPERATOR(public.%s)%s)',
                   o.op, o.lefttype, o.righttype, o.prefix, o.fn,
                   CASE o.op WHEN '<' THEN '>' WHEN '>' THEN '<' WHEN '<=' THEN '>=' WHEN '>=' THEN '<=' ELSE o.op END,
                   o.negator,
                   CASE WHEN o.op IN ('=', '<>') THEN format(', RESTRICT = %s, JOIN = %s',
                                                             CASE o.op WHEN '=' THEN 'eqsel' ELSE 'neqsel' END,
                                                             CASE o.op WHEN '=' THEN 'eqjoinsel' ELSE 'neqjoinsel' END)
                        ELSE format(', RESTRICT = scalarltsel, JOIN = scalarltjoinsel') END);
  END LOOP;
  -- Patterns match as they match character data: LIKE and the regular
  -- expressions without regard to case.
  FOR o IN SELECT * FROM (VALUES ('~~', 'like'), ('!~~', 'not_like'), ('~~*', 'ilike'), ('!~~*', 'not_ilike'),
                                 ('~', 'regex'), ('!~', 'not_regex'), ('~*', 'iregex'), ('!~*', 'not_iregex'))
                         AS v(op, fn)
  LOOP
    EXECUTE format('CREATE OR REPLACE FUNCTION public.sa_name_%s(%s, text) RETURNS boolean LANGUAGE sql '
                   'IMMUTABLE PARALLEL SAFE AS %L', o.fn, name_type,
                   format('SELECT $1::text::public.citext OPERATOR(public.%s) $2::public.citext', o.op));
    CONTINUE WHEN EXISTS (
      SELECT 1 FROM pg_catalog.pg_operator p JOIN pg_catalog.pg_namespace n ON n.oid = p.oprnamespace
      WHERE n.nspname = 'public' AND p.oprname = o.op AND p.oprcode <> 0
        AND p.oprleft = name_type::pg_catalog.regtype AND p.oprright = 'text'::pg_catalog.regtype);
    EXECUTE format('CREATE OPERATOR public.%s (LEFTARG = %s, RIGHTARG = text, FUNCTION = public.sa_name_%s)',
                   o.op, name_type, o.fn);
  END LOOP;
END $$;

-- Order, grouping and DISTINCT as citext's.
CREATE OR REPLACE FUNCTION svcompat.sa_name_cmp(svcompat.sa_name, svcompat.sa_name) RETURNS integer
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT public.citext_cmp($1::text::public.citext, $2::text::public.citext)
$$;
CREATE OR REPLACE FUNCTION svcompat.sa_name_hash(svcompat.sa_name) RETURNS integer
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT public.citext_hash($1::text::public.citext)
$$;
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_opclass c JOIN pg_catalog.pg_am m ON m.oid = c.opcmethod
                 WHERE c.opcname = 'sa_name_ops' AND m.amname = 'btree') THEN
    CREATE OPERATOR CLASS svcompat.sa_name_ops DEFAULT FOR TYPE svcompat.sa_name USING btree AS
      OPERATOR 1 public.< , OPERATOR 2 public.<= , OPERATOR 3 public.= , OPERATOR 4 public.>= ,
      OPERATOR 5 public.> , FUNCTION 1 svcompat.sa_name_cmp(svcompat.sa_name, svcompat.sa_name);
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_opclass c JOIN pg_catalog.pg_am m ON m.oid = c.opcmethod
                 WHERE c.opcname = 'sa_name_ops' AND m.amname = 'hash') THEN
    CREATE OPERATOR CLASS svcompat.sa_name_ops DEFAULT FOR TYPE svcompat.sa_name USING hash AS
      OPERATOR 1 public.= , FUNCTION 1 svcompat.sa_name_hash(svcompat.sa_name);
  END IF;
END $$;


DROP VIEW IF EXISTS sys.systable, sys.syscolumn, sys.syscolumns, sys.systrigger,
  sys.sysprocedure, sys.sysindex, sys.sysviews, sys.sysforeignkeys, sys.sysforeignkey,
  sys.sysuserperm, sys.sysuserperms, sys.sysgroups, dbo.sysobjects, dbo.syscolumns,
  dbo.systypes, svcompat.sa_catalog_columns;

-- The views join as few relations as they can, since a lookup costs mostly
-- its planning: a user's schema is told by its oid through regnamespace
-- (the names excluded never need quotes, and no schema but the server's
-- own begins with pg_), an owner is a subquery that runs only when it is
-- asked for, and what a view computes of a name is written out in it, as
-- the planner parses the text of a function it inlines at every use.
CREATE VIEW sys.systable AS
SELECT c.oid::bigint AS table_id,
       0::smallint AS file_id,
       CASE WHEN c.relkind IN ('r', 'p') THEN svcompat.sa_row_count(c.oid) ELSE 0 END AS count,
       0::bigint AS first_page,
       0::bigint AS last_page,
       COALESCE((SELECT x.indexrelid::bigint FROM pg_catalog.pg_index x
                 WHERE x.indrelid = c.oid AND x.indisprimary LIMIT 1), 0) AS primary_root,
       (SELECT s.nspowner FROM pg_catalog.pg_namespace s WHERE s.oid = c.relnamespace)::bigint AS creator,
       c.relname::svcompat.sa_name AS table_name,
       (CASE WHEN c.relkind IN ('v', 'm') THEN 'VIEW' ELSE 'BASE' END)::varchar(10) AS table_type,
       CASE WHEN c.relkind = 'v' THEN pg_catalog.pg_get_viewdef(c.oid) END AS view_def,
       pg_catalog.obj_description(c.oid, 'pg_class') AS remarks,
       'N'::char(1) AS replicate
FROM pg_catalog.pg_class c
WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f')
  AND c.relnamespace::pg_catalog.regnamespace::text
      NOT IN ('pg_catalog', 'information_schema', 'svcompat', 'sys', 'dbo', 'pg_toast')
  AND c.relnamespace::pg_catalog.regnamespace::text NOT LIKE 'pg\_%';

-- The columns of the users' tables and views, with the names of their table
-- and its owner: sys.syscolumn and sys.syscolumns show them, so that a
-- lookup by table and column name reads the catalog's indexes in one join.
CREATE VIEW svcompat.sa_catalog_columns AS
SELECT a.attrelid::bigint AS table_id,
       a.attnum::integer AS column_id,
       (CASE WHEN svcompat.sa_in_primary_key(a.attrelid, a.attnum) THEN 'Y' ELSE 'N' END)::char(1) AS pkey,
       a.atttypid::bigint AS domain_id,
       (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::char(1) AS nulls,
       svcompat.sa_width(a.atttypid, a.atttypmod) AS width,
       svcompat.sa_scale(a.atttypid, a.atttypmod) AS scale,
       a.attname::svcompat.sa_name AS column_name,
       pg_catalog.col_description(a.attrelid, a.attnum) AS remarks,
       CASE WHEN a.attidentity <> '' THEN 'autoincrement'
            -- without the cast to the engine's own character types
            ELSE pg_catalog.regexp_replace(pg_catalog.pg_get_expr(d.adbin, d.adrelid),
                                           '::(svcompat\.sa_varchar_[0-9]+|public\.citext|citext)$', '') END AS "default",
       NULL::text AS "check",
       CASE WHEN t.typtype = 'd' THEN t.oid::bigint END AS user_type,
       svcompat.sa_type_name(a.atttypid, a.atttypmod)::varchar(160) AS coltype,
       (SELECT s.nspname FROM pg_catalog.pg_namespace s WHERE s.oid = c.relnamespace)::svcompat.sa_name AS creator,
       c.relname::svcompat.sa_name AS tname
FROM pg_catalog.pg_attribute a
JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
-- Every column has its type: outer only so that a query that reads nothing
-- of the type leaves it out.
LEFT JOIN pg_catalog.pg_type t ON t.oid = a.atttypid
LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
WHERE a.attnum > 0 AND NOT a.attisdropped
  AND c.relkind IN ('r', 'p', 'v', 'm', 'f')
  AND c.relnamespace::pg_catalog.regnamespace::text
      NOT IN ('pg_catalog', 'information_schema', 'svcompat', 'sys', 'dbo', 'pg_toast')
  AND c.relnamespace::pg_catalog.regnamespace::text NOT LIKE 'pg\_%';

CREATE VIEW sys.syscolumn AS
SELECT table_id, column_id, pkey, domain_id, nulls, width, scale, column_name, remarks, "default", "check",
       user_type, coltype
FROM svcompat.sa_catalog_columns;

CREATE VIEW sys.syscolumns AS
SELECT col.creator,
       col.column_name AS cname,
       col.tname,
       col.coltype,
       col.nulls,
       col.width AS length,
       col.scale AS syslength,
       col.pkey AS in_primary_key,
       col.column_id AS colno,
       col."default" AS default_value,
       'normal'::varchar(10) AS column_kind,
       col.remarks
FROM svcompat.sa_catalog_columns col;

CREATE VIEW sys.systrigger AS
SELECT t.oid::bigint AS trigger_id,
       t.tgrelid::bigint AS table_id,
       (CASE WHEN t.tgtype & 4 <> 0 THEN 'I'
             WHEN t.tgtype & 8 <> 0 THEN 'D'
             WHEN t.tgtype & 16 <> 0 AND pg_catalog.array_length(t.tgattr, 1) > 0 THEN 'C'
             ELSE 'U' END)::char(1) AS event,
       (CASE WHEN t.tgtype & 2 <> 0 THEN 'B' ELSE 'A' END)::char(1) AS trigger_time,
       svcompat.sa_trigger_order(t.tgname) AS trigger_order,
       NULL::char(1) AS referential_action,
       (CASE WHEN t.tgname LIKE '~%' THEN pg_catalog.regexp_replace(t.tgname, '^~[0-9]{5}_', '')
             ELSE t.tgname::text END)::public.citext AS trigger_name,
       NULL::bigint AS foreign_table_id,
       NULL::bigint AS foreign_key_id,
       pg_catalog.pg_get_triggerdef(t.oid) AS trigger_defn,
       pg_catalog.obj_description(t.oid, 'pg_trigger') AS remarks,
       c.relname::public.citext AS tname,
       (SELECT s.nspname FROM pg_catalog.pg_namespace s WHERE s.oid = c.relnamespace)::public.citext AS owner
FROM pg_catalog.pg_trigger t
JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid
WHERE NOT t.tgisinternal
  AND c.relnamespace::pg_catalog.regnamespace::text
      NOT IN ('pg_catalog', 'information_schema', 'svcompat', 'sys', 'dbo', 'pg_toast')
  AND c.relnamespace::pg_catalog.regnamespace::text NOT LIKE 'pg\_%'
  AND t.tgname NOT LIKE 'sa\_autoincrement\_%';

CREATE VIEW sys.sysprocedure AS
SELECT p.oid::bigint AS proc_id,
       (SELECT s.nspowner FROM pg_catalog.pg_namespace s WHERE s.oid = p.pronamespace)::bigint AS creator,
       p.proname::svcompat.sa_name AS proc_name,
       pg_catalog.pg_get_functiondef(p.oid) AS proc_defn,
       pg_catalog.obj_description(p.oid, 'pg_proc') AS remarks,
       'N'::char(1) AS replicate,
       NULL::integer AS srvid
FROM pg_catalog.pg_proc p
WHERE p.prokind IN ('f', 'p')
  AND p.prorettype NOT IN ('pg_catalog.trigger'::pg_catalog.regtype,
                           'pg_catalog.event_trigger'::pg_catalog.regtype)
  AND (p.pronamespace::pg_catalog.regnamespace::text = 'dbo'
       OR p.pronamespace::pg_catalog.regnamespace::text NOT IN ('pg_catalog', 'information_schema', 'svcompat', 'sys',
                                                                'dbo', 'pg_toast')
          AND p.pronamespace::pg_catalog.regnamespace::text NOT LIKE 'pg\_%')
  AND p.pronamespace::pg_catalog.regnamespace::text <> 'public';

-- An index lives in its table's schema.
CREATE VIEW sys.sysindex AS
SELECT x.indrelid::bigint AS table_id,
       x.indexrelid::bigint AS index_id,
       0::bigint AS root,
       0::smallint AS file_id,
       (CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k
                          WHERE k.conindid = x.indexrelid AND k.contype = 'u') THEN 'U'
             WHEN x.indisunique THEN 'Y' ELSE 'N' END)::char(1) AS "unique",
       (SELECT s.nspowner FROM pg_catalog.pg_namespace s WHERE s.oid = i.relnamespace)::bigint AS creator,
       i.relname::svcompat.sa_name AS index_name,
       pg_catalog.obj_description(x.indexrelid, 'pg_class') AS remarks
FROM pg_catalog.pg_index x
JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid
WHERE NOT x.indisprimary
  AND i.relnamespace::pg_catalog.regnamespace::text
      NOT IN ('pg_catalog', 'information_schema', 'svcompat', 'sys', 'dbo', 'pg_toast')
  AND i.relnamespace::pg_catalog.regnamespace::text NOT LIKE 'pg\_%';

CREATE VIEW sys.sysviews AS
SELECT s.nspname::public.citext AS vcreator,
       c.relname::public.citext AS viewname,
       pg_catalog.pg_get_viewdef(c.oid) AS viewtext
FROM pg_catalog.pg_class c
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE c.relkind IN ('v', 'm') AND svcompat.sa_user_schema(s.nspname);

-- A key's columns read "FkCol IS PkCol", several joined by commas.
CREATE VIEW sys.sysforeignkey AS
SELECT k.conrelid::bigint AS foreign_table_id,
       k.oid::bigint AS foreign_key_id,
       k.confrelid::bigint AS primary_table_id,
       0::bigint AS root,
       (CASE WHEN k.condeferrable THEN 'Y' ELSE 'N' END)::char(1) AS check_on_commit,
       'Y'::char(1) AS nulls,
       k.conname::public.citext AS role,
       pg_catalog.obj_description(k.oid, 'pg_constraint') AS remarks
FROM pg_catalog.pg_constraint k
JOIN pg_catalog.pg_class c ON c.oid = k.conrelid
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE k.contype = 'f' AND svcompat.sa_user_schema(s.nspname);

CREATE VIEW sys.sysforeignkeys AS
SELECT fs.nspname::public.citext AS foreign_creator,
       fc.relname::public.citext AS foreign_tname,
       ps.nspname::public.citext AS primary_creator,
       pc.relname::public.citext AS primary_tname,
       k.conname::public.citext AS role,
       (SELECT pg_catalog.string_agg(fa.attname || ' IS ' || pa.attname, ',' ORDER BY m.i)
        FROM unnest(k.conkey, k.confkey) WITH ORDINALITY AS m(f, p, i)
        JOIN pg_catalog.pg_attribute fa ON fa.attrelid = k.conrelid AND fa.attnum = m.f
        JOIN pg_catalog.pg_attribute pa ON pa.attrelid = k.confrelid AND pa.attnum = m.p
       )::varchar(4000) AS columns
FROM pg_catalog.pg_constraint k
JOIN pg_catalog.pg_class fc ON fc.oid = k.conrelid
JOIN pg_catalog.pg_namespace fs ON fs.oid = fc.relnamespace
JOIN pg_catalog.pg_class pc ON pc.oid = k.confrelid
JOIN pg_catalog.pg_namespace ps ON ps.oid = pc.relnamespace
WHERE k.contype = 'f' AND svcompat.sa_user_schema(fs.nspname);

CREATE VIEW sys.sysuserperm AS
SELECT r.oid::bigint AS user_id,
       r.rolname::public.citext AS user_name,
       NULL::bytea AS password,
       (CASE WHEN pg_catalog.pg_has_role(r.oid, 'sa_dba', 'MEMBER')
               OR EXISTS (SELECT 1 FROM svcompat.sa_authority a
                          WHERE a.user_name = r.rolname::public.citext AND a.authority = 'RESOURCE')
             THEN 'Y' ELSE 'N' END)::char(1) AS resourceauth,
       (CASE WHEN pg_catalog.pg_has_role(r.oid, 'sa_dba', 'MEMBER') THEN 'Y' ELSE 'N' END)::char(1) AS dbaauth,
       'N'::char(1) AS scheduleauth,
       (CASE WHEN EXISTS (SELECT 1 FROM svcompat.sa_group g
                          WHERE g.group_name = r.rolname::public.citext)
             THEN 'Y' ELSE 'N' END)::char(1) AS user_group,
       'N'::char(1) AS publishauth,
       (CASE WHEN EXISTS (SELECT 1 FROM svcompat.sa_authority a
                          WHERE a.user_name = r.rolname::public.citext AND a.authority = 'REMOTE DBA')
             THEN 'Y' ELSE 'N' END)::char(1) AS remotedbaauth,
       (SELECT m.remarks FROM svcompat.sa_user_remarks m
        WHERE m.user_name = r.rolname::public.citext) AS remarks
FROM pg_catalog.pg_roles r
WHERE NOT r.rolsuper AND r.rolname NOT IN ('sa_dba', 'sa_user')
  AND r.rolname NOT LIKE 'pg\_%'
  AND pg_catalog.pg_has_role(r.oid, 'sa_user', 'MEMBER')
  AND pg_catalog.has_database_privilege(r.oid, pg_catalog.current_database(), 'CONNECT');

CREATE VIEW sys.sysuserperms AS
SELECT user_id, user_name, resourceauth, dbaauth, scheduleauth, user_group, publishauth,
       remotedbaauth, remarks
FROM sys.sysuserperm;

CREATE VIEW sys.sysgroups AS
SELECT g.group_name, g.member_name FROM svcompat.sa_group_member g;

-- The ids of sysobjects and syscolumns are the catalog's oids as they are,
-- so that syscolumns where id in (select id from sysobjects ...) reads the
-- catalog's indexes by oid. Each branch gives its columns' types exactly.
CREATE VIEW dbo.sysobjects AS
SELECT c.relname::svcompat.sa_name AS name,
       c.oid AS id,
       (SELECT s.nspowner FROM pg_catalog.pg_namespace s WHERE s.oid = c.relnamespace)::bigint AS uid,
       (CASE WHEN c.relkind IN ('v', 'm') THEN 'V' ELSE 'U' END)::varchar(2) AS type,
       0::smallint AS userstat,
       0::smallint AS sysstat,
       NULL::timestamp AS crdate
FROM pg_catalog.pg_class c
WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f')
  AND c.relnamespace::pg_catalog.regnamespace::text
      NOT IN ('pg_catalog', 'information_schema', 'svcompat', 'sys', 'dbo', 'pg_toast')
  AND c.relnamespace::pg_catalog.regnamespace::text NOT LIKE 'pg\_%'
UNION ALL
SELECT p.proname::svcompat.sa_name, p.oid,
       (SELECT s.nspowner FROM pg_catalog.pg_namespace s WHERE s.oid = p.pronamespace)::bigint,
       'P'::varchar(2), 0::smallint, 0::smallint, NULL::timestamp
FROM pg_catalog.pg_proc p
WHERE p.prokind IN ('f', 'p')
  AND p.prorettype NOT IN ('pg_catalog.trigger'::pg_catalog.regtype,
                           'pg_catalog.event_trigger'::pg_catalog.regtype)
  AND p.pronamespace::pg_catalog.regnamespace::text
      NOT IN ('pg_catalog', 'information_schema', 'svcompat', 'sys', 'dbo', 'pg_toast')
  AND p.pronamespace::pg_catalog.regnamespace::text NOT LIKE 'pg\_%'
  AND p.pronamespace::pg_catalog.regnamespace::text <> 'public'
UNION ALL
SELECT (CASE WHEN t.tgname LIKE '~%' THEN pg_catalog.regexp_replace(t.tgname, '^~[0-9]{5}_', '')
             ELSE t.tgname::text END)::name::svcompat.sa_name, t.oid,
       (SELECT s.nspowner FROM pg_catalog.pg_namespace s WHERE s.oid = c.relnamespace)::bigint,
       'TR'::varchar(2), 0::smallint, 0::smallint, NULL::timestamp
FROM pg_catalog.pg_trigger t
JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid
WHERE NOT t.tgisinternal
  AND c.relnamespace::pg_catalog.regnamespace::text
      NOT IN ('pg_catalog', 'information_schema', 'svcompat', 'sys', 'dbo', 'pg_toast')
  AND c.relnamespace::pg_catalog.regnamespace::text NOT LIKE 'pg\_%'
  AND t.tgname NOT LIKE 'sa\_autoincrement\_%';

CREATE VIEW dbo.syscolumns AS
SELECT a.attrelid AS id,
       0::smallint AS number,
       a.attnum::smallint AS colid,
       (CASE WHEN a.attnotnull THEN 0 ELSE 8 END)::smallint AS status,
       a.atttypid::bigint AS type,
       svcompat.sa_width(a.atttypid, a.atttypmod) AS length,
       0::smallint AS "offset",
       COALESCE((SELECT t.oid::bigint FROM pg_catalog.pg_type t WHERE t.oid = a.atttypid AND t.typtype = 'd'), 0)
         AS usertype,
       0::integer AS cdefault,
       0::integer AS domain,
       a.attname::svcompat.sa_name AS name,
       NULL::varchar(255) AS printfmt,
       svcompat.sa_width(a.atttypid, a.atttypmod) AS prec,
       svcompat.sa_scale(a.atttypid, a.atttypmod) AS scale
FROM pg_catalog.pg_attribute a
JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
WHERE a.attnum > 0 AND NOT a.attisdropped
  AND c.relkind IN ('r', 'p', 'v', 'm', 'f')
  AND c.relnamespace::pg_catalog.regnamespace::text
      NOT IN ('pg_catalog', 'information_schema', 'svcompat', 'sys', 'dbo', 'pg_toast')
  AND c.relnamespace::pg_catalog.regnamespace::text NOT LIKE 'pg\_%';

CREATE VIEW dbo.systypes AS
SELECT s.nspowner::bigint AS uid,
       t.oid::bigint AS usertype,
       0::smallint AS variable,
       (CASE WHEN t.typnotnull THEN 0 ELSE 1 END)::smallint AS allownulls,
       t.typbasetype::bigint AS type,
       svcompat.sa_width(t.oid, t.typtypmod) AS length,
       t.typdefault AS tdefault,
       0::integer AS domain,
       t.typname::public.citext AS name,
       NULL::varchar(255) AS printfmt,
       svcompat.sa_width(t.oid, t.typtypmod) AS prec,
       svcompat.sa_scale(t.oid, t.typtypmod) AS scale,
       0::smallint AS ident,
       0::smallint AS hierarchy
FROM pg_catalog.pg_type t
JOIN pg_catalog.pg_namespace s ON s.oid = t.typnamespace
WHERE t.typtype = 'd' AND svcompat.sa_user_schema(s.nspname);

GRANT SELECT ON ALL TABLES IN SCHEMA sys, dbo TO PUBLIC;

-- ---------------------------------------------------------------- users

CREATE OR REPLACE FUNCTION svcompat.sa_caller_is_dba() RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT pg_catalog.pg_has_role(session_user, 'sa_dba', 'MEMBER')
      OR COALESCE((SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = session_user), false)
$$;

CREATE OR REPLACE PROCEDURE svcompat.sa_require_dba(what text)
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT svcompat.sa_caller_is_dba() THEN
    RAISE EXCEPTION 'Permission denied: you do not have permission to %', what
      USING ERRCODE = '42501';
  END IF;
END $$;

-- A user of this database: a login role of the engine's users that holds
-- CONNECT here. The engine's own roles are never users.
CREATE OR REPLACE FUNCTION svcompat.sa_is_user(u text) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_roles r
                 WHERE r.rolname = u AND NOT r.rolsuper
                   AND r.rolname NOT IN ('sa_dba', 'sa_user')
                   AND pg_catalog.pg_has_role(r.oid, 'sa_user', 'MEMBER')
                   AND pg_catalog.has_database_privilege(r.oid, pg_catalog.current_database(), 'CONNECT'))
$$;

CREATE OR REPLACE PROCEDURE svcompat.sa_require_user(u text)
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT svcompat.sa_is_user(u) THEN
    RAISE EXCEPTION 'User ID ''%'' does not exist', u USING ERRCODE = 'SA140';
  END IF;
END $$;

-- Sets a password without letting the statement, which holds it, reach a
-- message: the error is raised again from here, with its own text only.
CREATE OR REPLACE PROCEDURE svcompat.sa_set_password(u text, p text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF p IS NULL THEN
    EXECUTE format('ALTER ROLE %I LOGIN PASSWORD NULL', u);
  ELSE
    EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', u, p);
  END IF;
EXCEPTION WHEN OTHERS THEN
  RAISE EXCEPTION USING ERRCODE = SQLSTATE, MESSAGE = SQLERRM;
END $$;
REVOKE ALL ON PROCEDURE svcompat.sa_set_password(text, text) FROM PUBLIC;

-- The schema named after a user is that user's.
CREATE OR REPLACE PROCEDURE svcompat.sa_own_schema(u text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  owner_name name;
BEGIN
  SELECT r.rolname INTO owner_name FROM pg_namespace s JOIN pg_roles r ON r.oid = s.nspowner
  WHERE s.nspname = u;
  IF NOT FOUND THEN
    EXECUTE format('CREATE SCHEMA %I AUTHORIZATION %I', u, u);
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO PUBLIC', u);
  ELSIF owner_name = current_user THEN
    EXECUTE format('ALTER SCHEMA %I OWNER TO %I', u, u);
  END IF;
END $$;
REVOKE ALL ON PROCEDURE svcompat.sa_own_schema(text) FROM PUBLIC;

-- GRANT CONNECT TO u IDENTIFIED BY p: makes u a user of this database, or
-- changes its password. A user may change its own password; anything else
-- takes DBA authority.
CREATE OR REPLACE PROCEDURE svcompat.sa_grant_connect(u text, p text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  r record;
BEGIN
  u := lower(u);
  IF u IS NULL OR u = '' OR u IN ('sa_dba', 'sa_user', 'public') OR u LIKE 'pg\_%' THEN
    RAISE EXCEPTION 'Invalid user ID ''%''', u USING ERRCODE = 'SA140';
  END IF;
  IF u <> lower(session_user) THEN
    CALL svcompat.sa_require_dba('grant connect');
  END IF;
  SELECT * INTO r FROM pg_roles WHERE rolname = u;
  IF NOT FOUND THEN
    EXECUTE format('CREATE ROLE %I LOGIN', u);
    EXECUTE format('GRANT sa_user TO %I', u);
    EXECUTE format('GRANT %I TO sa_dba', u);
  ELSIF r.rolsuper OR NOT pg_has_role(r.oid, 'sa_user', 'MEMBER') THEN
    RAISE EXCEPTION 'Permission denied: you do not have permission to grant connect to ''%''', u
      USING ERRCODE = '42501';
  END IF;
  CALL svcompat.sa_set_password(u, p);
  EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), u);
  CALL svcompat.sa_own_schema(u);
END $$;

-- REVOKE CONNECT FROM u: u and what it owns leave this database.
CREATE OR REPLACE PROCEDURE svcompat.sa_revoke_connect(u text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  u := lower(u);
  CALL svcompat.sa_require_dba('revoke connect');
  CALL svcompat.sa_require_user(u);
  DELETE FROM svcompat.sa_group_member WHERE member_name = u OR group_name = u;
  DELETE FROM svcompat.sa_group WHERE group_name = u;
  DELETE FROM svcompat.sa_authority WHERE user_name = u;
  DELETE FROM svcompat.sa_user_remarks WHERE user_name = u;
  EXECUTE format('DROP OWNED BY %I', u);
  EXECUTE format('REVOKE CONNECT ON DATABASE %I FROM %I', current_database(), u);
  BEGIN
    EXECUTE format('DROP ROLE %I', u);
  EXCEPTION WHEN dependent_objects_still_exist OR object_in_use THEN
    NULL;  -- still a user of another database of the engine
  END;
END $$;

CREATE OR REPLACE PROCEDURE svcompat.sa_grant_authority(auth text, u text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  u := lower(u);
  auth := upper(btrim(auth));
  CALL svcompat.sa_require_dba('grant ' || lower(auth));
  CALL svcompat.sa_require_user(u);
  IF auth = 'DBA' THEN
    IF NOT pg_has_role(u, 'sa_dba', 'MEMBER') THEN
      IF pg_has_role('sa_dba', u, 'MEMBER') THEN
        EXECUTE format('REVOKE %I FROM sa_dba', u);
      END IF;
      EXECUTE format('GRANT sa_dba TO %I', u);
    END IF;
  ELSIF auth NOT IN ('RESOURCE', 'REMOTE DBA', 'SCHEDULE', 'PUBLISH') THEN
    RAISE EXCEPTION 'Syntax error near ''%''', auth USING ERRCODE = '42601';
  END IF;
  INSERT INTO svcompat.sa_authority VALUES (u, auth) ON CONFLICT DO NOTHING;
END $$;

CREATE OR REPLACE PROCEDURE svcompat.sa_revoke_authority(auth text, u text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  u := lower(u);
  auth := upper(btrim(auth));
  CALL svcompat.sa_require_dba('revoke ' || lower(auth));
  CALL svcompat.sa_require_user(u);
  IF auth = 'DBA' AND pg_has_role(u, 'sa_dba', 'MEMBER') THEN
    EXECUTE format('REVOKE sa_dba FROM %I', u);
    EXECUTE format('GRANT %I TO sa_dba', u);
  END IF;
  DELETE FROM svcompat.sa_authority WHERE user_name = u AND authority = auth;
END $$;

CREATE OR REPLACE PROCEDURE svcompat.sa_grant_group(u text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  u := lower(u);
  CALL svcompat.sa_require_dba('grant group');
  CALL svcompat.sa_require_user(u);
  INSERT INTO svcompat.sa_group VALUES (u) ON CONFLICT DO NOTHING;
END $$;

CREATE OR REPLACE PROCEDURE svcompat.sa_revoke_group(u text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  u := lower(u);
  CALL svcompat.sa_require_dba('revoke group');
  DELETE FROM svcompat.sa_group_member WHERE group_name = u;
  DELETE FROM svcompat.sa_group WHERE group_name = u;
END $$;

CREATE OR REPLACE PROCEDURE svcompat.sa_grant_membership(g text, u text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  g := lower(g);
  u := lower(u);
  CALL svcompat.sa_require_dba('grant membership');
  IF NOT EXISTS (SELECT 1 FROM svcompat.sa_group WHERE group_name = g) THEN
    RAISE EXCEPTION 'User ID ''%'' is not a user group', g USING ERRCODE = 'SA123';
  END IF;
  CALL svcompat.sa_require_user(u);
  INSERT INTO svcompat.sa_group_member VALUES (g, u) ON CONFLICT DO NOTHING;
END $$;

CREATE OR REPLACE PROCEDURE svcompat.sa_revoke_membership(g text, u text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  CALL svcompat.sa_require_dba('revoke membership');
  DELETE FROM svcompat.sa_group_member WHERE group_name = lower(g) AND member_name = lower(u);
END $$;

-- GRANT privileges ON table TO u by a DBA or the table's owner: a DBA's
-- authority covers the tables of other DBAs too, which PostgreSQL's role
-- memberships cannot express (a DBA is not a member of another DBA).
CREATE OR REPLACE PROCEDURE svcompat.sa_grant_table(privileges text, rel regclass, u text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  u := lower(u);
  IF NOT svcompat.sa_caller_is_dba()
     AND NOT pg_catalog.pg_has_role(session_user, (SELECT c.relowner FROM pg_catalog.pg_class c WHERE c.oid = rel),
                                    'MEMBER') THEN
    RAISE EXCEPTION 'Permission denied: you do not have permission to grant on %', rel USING ERRCODE = '42501';
  END IF;
  IF privileges !~ '^(SELECT|INSERT|UPDATE|DELETE|REFERENCES|ALL)(, (SELECT|INSERT|UPDATE|DELETE|REFERENCES|ALL))*$' THEN
    RAISE EXCEPTION 'Syntax error near ''%''', privileges USING ERRCODE = '42601';
  END IF;
  CALL svcompat.sa_require_user(u);
  EXECUTE format('GRANT %s ON TABLE %s TO %I', privileges, rel, u);
END $$;

-- The Transact-SQL login procedures.
CREATE OR REPLACE PROCEDURE dbo.sp_addlogin(loginame text, passwd text, defdb text DEFAULT NULL,
                                            deflanguage text DEFAULT NULL, fullname text DEFAULT NULL)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  CALL svcompat.sa_require_dba('add a login');
  CALL svcompat.sa_grant_connect(loginame, passwd);
  INSERT INTO svcompat.sa_user_remarks VALUES (lower(loginame), fullname)
  ON CONFLICT (user_name) DO UPDATE SET remarks = EXCLUDED.remarks;
END $$;

CREATE OR REPLACE PROCEDURE dbo.sp_droplogin(loginame text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  CALL svcompat.sa_revoke_connect(loginame);
END $$;

-- HMAC-SHA-256 (RFC 2104) from the core digest.
CREATE OR REPLACE FUNCTION svcompat.sa_hmac_sha256(k bytea, m bytea) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  ipad bytea;
  opad bytea;
BEGIN
  IF length(k) > 64 THEN
    k := sha256(k);
  END IF;
  k := k || decode(repeat('00', 64 - length(k)), 'hex');
  ipad := k;
  opad := k;
  FOR i IN 0..63 LOOP
    ipad := set_byte(ipad, i, get_byte(k, i) # 54);  -- 0x36
    opad := set_byte(opad, i, get_byte(k, i) # 92);  -- 0x5c
  END LOOP;
  RETURN sha256(opad || sha256(ipad || m));
END $$;

-- Whether p is the password of login u, checked against the SCRAM-SHA-256
-- secret the server keeps, as a login is (PBKDF2 over the secret's salt and
-- iterations; the digest of the client key is the stored key). Users log in
-- by SCRAM only, so no other secret can match. The password's UTF-8 bytes
-- are taken as they are, as the server's SASLprep leaves them for ASCII and
-- for composed text.
CREATE OR REPLACE FUNCTION svcompat.sa_password_matches(u text, p text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  secret text;
  parts text[];
  pw bytea;
  ipad bytea;
  opad bytea;
  block bytea;
  salted bit(256);
  key bytea := '';
BEGIN
  SELECT rolpassword INTO secret FROM pg_authid WHERE rolname = u;
  IF secret IS NULL OR p IS NULL THEN
    RETURN false;
  END IF;
  parts := regexp_match(secret, '^SCRAM-SHA-256\$([0-9]+):([^$]+)\$([^:]+):(.+)$');
  IF parts IS NULL THEN
    RETURN false;
  END IF;
  pw := convert_to(p, 'UTF8');
  IF length(pw) > 64 THEN
    pw := sha256(pw);
  END IF;
  pw := pw || decode(repeat('00', 64 - length(pw)), 'hex');
  ipad := pw;
  opad := pw;
  FOR i IN 0..63 LOOP
    ipad := set_byte(ipad, i, get_byte(pw, i) # 54);
    opad := set_byte(opad, i, get_byte(pw, i) # 92);
  END LOOP;
  block := sha256(opad || sha256(ipad || decode(parts[2], 'base64') || '\x00000001'::bytea));
  salted := ('x' || encode(block, 'hex'))::bit(256);
  FOR i IN 2..parts[1]::integer LOOP
    block := sha256(opad || sha256(ipad || block));
    salted := salted # ('x' || encode(block, 'hex'))::bit(256);
  END LOOP;
  FOR i IN 0..31 LOOP
    key := key || decode(lpad(to_hex(substring(salted FROM i * 8 + 1 FOR 8)::integer), 2, '0'), 'hex');
  END LOOP;
  RETURN sha256(svcompat.sa_hmac_sha256(key, convert_to('Client Key', 'UTF8'))) = decode(parts[3], 'base64');
END $$;
REVOKE ALL ON FUNCTION svcompat.sa_password_matches(text, text) FROM PUBLIC;

-- The caller proves itself with its own current password (caller_pwd),
-- whether it changes its own password or, as a DBA, another login's.
CREATE OR REPLACE PROCEDURE dbo.sp_password(caller_pwd text, new_pwd text, loginame text DEFAULT NULL)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  u text := lower(COALESCE(loginame, session_user));
BEGIN
  IF NOT svcompat.sa_password_matches(session_user, caller_pwd) THEN
    RAISE EXCEPTION 'Invalid user ID or password' USING ERRCODE = '28P01';
  END IF;
  IF u <> lower(session_user) THEN
    CALL svcompat.sa_require_dba('change the password of another user');
  END IF;
  CALL svcompat.sa_require_user(u);
  CALL svcompat.sa_set_password(u, new_pwd);
END $$;

-- ---------------------------------------------------------------- schema

-- DROP TRIGGER [owner.][table.]name
CREATE OR REPLACE PROCEDURE svcompat.sa_drop_trigger(parts text[])
LANGUAGE plpgsql AS $$
DECLARE
  n integer := pg_catalog.array_length(parts, 1);
  r record;
  dropped integer := 0;
BEGIN
  FOR r IN
    SELECT t.tgname, c.oid::regclass AS tbl
    FROM pg_catalog.pg_trigger t
    JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid
    JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
    WHERE NOT t.tgisinternal AND svcompat.sa_user_schema(s.nspname)
      AND lower(svcompat.sa_trigger_name(t.tgname)) = lower(parts[n])
      AND (n < 2 OR lower(c.relname) = lower(parts[n - 1])
                 OR (n = 2 AND lower(s.nspname) = lower(parts[1])))
      AND (n < 3 OR lower(s.nspname) = lower(parts[1]))
  LOOP
    EXECUTE format('DROP TRIGGER %I ON %s', r.tgname, r.tbl);
    dropped := dropped + 1;
  END LOOP;
  IF dropped = 0 THEN
    RAISE EXCEPTION 'Trigger ''%'' not found', parts[n] USING ERRCODE = 'SA268';
  END IF;
END $$;

-- DROP INDEX [owner.][table.]name
CREATE OR REPLACE PROCEDURE svcompat.sa_drop_index(parts text[])
LANGUAGE plpgsql AS $$
DECLARE
  n integer := pg_catalog.array_length(parts, 1);
  r record;
  dropped integer := 0;
BEGIN
  FOR r IN
    SELECT i.oid::regclass AS idx, c.oid::regclass AS tbl, k.conname
    FROM pg_catalog.pg_index x
    JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid
    JOIN pg_catalog.pg_class c ON c.oid = x.indrelid
    JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
    LEFT JOIN pg_catalog.pg_constraint k ON k.conindid = x.indexrelid AND k.contype IN ('u', 'p')
    WHERE svcompat.sa_user_schema(s.nspname) AND lower(i.relname) = lower(parts[n])
      AND (n < 2 OR lower(c.relname) = lower(parts[n - 1])
                 OR (n = 2 AND lower(s.nspname) = lower(parts[1])))
      AND (n < 3 OR lower(s.nspname) = lower(parts[1]))
      AND (n > 1 OR s.nspname = ANY (pg_catalog.current_schemas(false)))
  LOOP
    IF r.conname IS NOT NULL THEN
      EXECUTE format('ALTER TABLE %s DROP CONSTRAINT %I', r.tbl, r.conname);
    ELSE
      EXECUTE format('DROP INDEX %s', r.idx);
    END IF;
    dropped := dropped + 1;
    EXIT WHEN n = 1;
  END LOOP;
  IF dropped = 0 THEN
    RAISE EXCEPTION 'Cannot find index named ''%''', parts[n] USING ERRCODE = 'SA183';
  END IF;
END $$;

-- CREATE TRIGGER name ... ORDER n ON tbl: the name the trigger takes (see
-- sa_trigger_name), once the table has no trigger of that name and the
-- order is one the name can hold.
CREATE OR REPLACE FUNCTION svcompat.sa_ordered_trigger_name(tbl text, trigger_name text, trigger_order integer)
RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
  rel regclass := svcompat.sa_table(tbl);
  engine_name text := lower(trigger_name);
BEGIN
  IF trigger_order < 1 OR trigger_order > 32767 THEN
    RAISE EXCEPTION 'Value % out of range for destination', trigger_order USING ERRCODE = '22003';
  END IF;
  IF trigger_order > 1 THEN
    engine_name := '~' || pg_catalog.lpad(trigger_order::text, 5, '0') || '_' || engine_name;
  END IF;
  IF pg_catalog.octet_length(engine_name) > 63 THEN
    RAISE EXCEPTION 'Identifier ''%'' too long', trigger_name USING ERRCODE = '42622';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_trigger t
             WHERE t.tgrelid = rel AND NOT t.tgisinternal
               AND svcompat.sa_trigger_name(t.tgname) = lower(trigger_name)) THEN
    RAISE EXCEPTION 'Item ''%'' already exists', trigger_name USING ERRCODE = '42710';
  END IF;
  RETURN engine_name;
END $$;

-- CREATE TRIGGER with ORDER n: the statement without its ORDER clause, its
-- name the placeholder %I (any other % doubled), run under the trigger's
-- engine name.
CREATE OR REPLACE PROCEDURE svcompat.sa_create_ordered_trigger(tbl text, trigger_name text, trigger_order integer,
                                                               statement text)
LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE format(statement, svcompat.sa_ordered_trigger_name(tbl, trigger_name, trigger_order));
END $$;

-- A type with its domains taken off.
CREATE OR REPLACE FUNCTION svcompat.sa_base_type(typ oid) RETURNS oid
LANGUAGE sql STABLE AS $$
  WITH RECURSIVE chain(oid, base, typtype) AS (
    SELECT t.oid, t.typbasetype, t.typtype FROM pg_catalog.pg_type t WHERE t.oid = typ
    UNION ALL
    SELECT t.oid, t.typbasetype, t.typtype FROM pg_catalog.pg_type t JOIN chain c ON t.oid = c.base
    WHERE c.typtype = 'd')
  SELECT oid FROM chain WHERE typtype <> 'd'
$$;

-- CREATE [UNIQUE] INDEX over more columns than an index takes (32): one
-- index whose keys are arrays, one of the columns of each base type (in
-- their order, each value compared as its column's type compares it, so
-- character data without regard to case). Unique, it refuses two rows equal
-- in every column, as the engine does; a row with a NULL in any of them is
-- no duplicate of any other (it stays out of the index, which is partial).
-- The order of a column (ASC, DESC) does not change which rows are equal,
-- and the index serves no sort, so it is not kept.
CREATE OR REPLACE PROCEDURE svcompat.sa_create_wide_index(idx text, tbl text, is_unique boolean, cols text[])
LANGUAGE plpgsql AS $$
DECLARE
  rel regclass := svcompat.sa_table(tbl);
  nsp name;
  missing text;
  keys text;
  all_columns text;
BEGIN
  SELECT n.nspname INTO nsp FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
  WHERE c.oid = rel;
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
             WHERE n.nspname = nsp AND c.relname = lower(idx)) THEN
    RAISE EXCEPTION 'Item ''%'' already exists', idx USING ERRCODE = '42P07';
  END IF;
  SELECT u.col INTO missing FROM unnest(cols) u(col)
  WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a
                    WHERE a.attrelid = rel AND a.attname = lower(regexp_replace(u.col, ' (asc|desc)$', ''))
                      AND a.attnum > 0 AND NOT a.attisdropped)
  LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION 'Column ''%'' not found', missing USING ERRCODE = '42703';
  END IF;
  WITH key_columns AS (
    SELECT u.ord, a.attname, svcompat.sa_base_type(a.atttypid) AS base
    FROM unnest(cols) WITH ORDINALITY u(col, ord)
    JOIN pg_catalog.pg_attribute a
      ON a.attrelid = rel AND a.attname = lower(regexp_replace(u.col, ' (asc|desc)$', '')) AND a.attnum > 0),
  groups AS (
    SELECT min(ord) AS first,
           'ARRAY[' || string_agg(format('%I::%s', attname, base::regtype), ', ' ORDER BY ord) || ']' AS key
    FROM key_columns GROUP BY base)
  SELECT (SELECT string_agg('(' || key || ')', ', ' ORDER BY first) FROM groups),
         (SELECT string_agg(quote_ident(attname), ', ' ORDER BY ord) FROM key_columns)
  INTO keys, all_columns;
  EXECUTE format('CREATE %s INDEX %I ON %s (%s)%s', CASE WHEN is_unique THEN 'UNIQUE' ELSE '' END,
                 lower(idx), rel, keys,
                 CASE WHEN is_unique THEN format(' WHERE (ROW(%s) IS NOT NULL)', all_columns) ELSE '' END);
END $$;

CREATE OR REPLACE FUNCTION svcompat.sa_table(tbl text) RETURNS regclass
LANGUAGE plpgsql STABLE AS $$
DECLARE
  rel regclass := pg_catalog.to_regclass(tbl);
BEGIN
  IF rel IS NULL THEN
    RAISE EXCEPTION 'Table ''%'' not found', tbl USING ERRCODE = '42P01';
  END IF;
  RETURN rel;
END $$;

-- ALTER TABLE t DROP PRIMARY KEY
CREATE OR REPLACE PROCEDURE svcompat.sa_drop_primary_key(tbl text)
LANGUAGE plpgsql AS $$
DECLARE
  rel regclass := svcompat.sa_table(tbl);
  key_name name;
BEGIN
  SELECT conname INTO key_name FROM pg_catalog.pg_constraint
  WHERE conrelid = rel AND contype = 'p';
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Table ''%'' has no primary key', tbl USING ERRCODE = 'SA118';
  END IF;
  EXECUTE format('ALTER TABLE %s DROP CONSTRAINT %I', rel, key_name);
END $$;

-- ALTER TABLE t MODIFY col type: the values are converted (an empty text
-- becomes NULL in a numeric column) and the default is kept when it still
-- fits the new type.
CREATE OR REPLACE PROCEDURE svcompat.sa_modify_column(tbl text, col text, newtype text)
LANGUAGE plpgsql AS $$
DECLARE
  rel regclass := svcompat.sa_table(tbl);
  old_default text;
BEGIN
  col := lower(col);
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute
                 WHERE attrelid = rel AND attname = col AND attnum > 0 AND NOT attisdropped) THEN
    RAISE EXCEPTION 'Column ''%'' not found', col USING ERRCODE = '42703';
  END IF;
  SELECT pg_catalog.pg_get_expr(d.adbin, d.adrelid) INTO old_default
  FROM pg_catalog.pg_attrdef d JOIN pg_catalog.pg_attribute a
    ON a.attrelid = d.adrelid AND a.attnum = d.adnum
  WHERE d.adrelid = rel AND a.attname = col;
  IF old_default IS NOT NULL THEN
    EXECUTE format('ALTER TABLE %s ALTER COLUMN %I DROP DEFAULT', rel, col);
  END IF;
  BEGIN
    EXECUTE format('ALTER TABLE %s ALTER COLUMN %I TYPE %s', rel, col, newtype);
  EXCEPTION WHEN datatype_mismatch OR cannot_coerce THEN
    EXECUTE format('ALTER TABLE %s ALTER COLUMN %I TYPE %s USING NULLIF(btrim(%I::text), %L)::%s',
                   rel, col, newtype, col, '', newtype);
  END;
  IF old_default IS NOT NULL THEN
    BEGIN
      EXECUTE format('ALTER TABLE %s ALTER COLUMN %I SET DEFAULT %s', rel, col, old_default);
    EXCEPTION WHEN OTHERS THEN
      NULL;  -- the old default does not fit the new type
    END;
  END IF;
END $$;

-- ALTER DBSPACE name ADD n [unit]: the driver grows the database file; the
-- growth is recorded here, in pages.
CREATE OR REPLACE PROCEDURE svcompat.sa_alter_dbspace(dbspace text, amount bigint, unit text DEFAULT 'PAGES')
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  page_size bigint := COALESCE(NULLIF(current_setting('sqlany.page_size', true), ''), '4096')::bigint;
  pages bigint;
BEGIN
  CALL svcompat.sa_require_dba('alter dbspace');
  IF upper(dbspace) NOT IN ('SYSTEM', 'TRANSLOG', 'TEMPORARY') THEN
    RAISE EXCEPTION 'Dbspace ''%'' not found', dbspace USING ERRCODE = 'SA138';
  END IF;
  pages := CASE upper(unit)
             WHEN 'PAGES' THEN amount
             WHEN 'KB' THEN (amount * 1024 + page_size - 1) / page_size
             WHEN 'MB' THEN (amount * 1048576 + page_size - 1) / page_size
             WHEN 'GB' THEN (amount * 1073741824 + page_size - 1) / page_size
             WHEN 'TB' THEN (amount * 1099511627776 + page_size - 1) / page_size
           END;
  IF pages IS NULL THEN
    RAISE EXCEPTION 'Syntax error near ''%''', unit USING ERRCODE = '42601';
  END IF;
  IF pages < 0 THEN
    RAISE EXCEPTION 'Value % out of range for destination', amount USING ERRCODE = '22003';
  END IF;
  INSERT INTO svcompat.dbspace_growth (dbspace_name, pages) VALUES (upper(dbspace), pages);
END $$;

-- Foreign keys take the engine's default role name: the primary table's
-- name, then that name with 001, 002, ... when the table already has it.
CREATE OR REPLACE FUNCTION svcompat.sa_name_foreign_keys() RETURNS event_trigger
LANGUAGE plpgsql AS $$
DECLARE
  cmd record;
  k record;
  base text;
  candidate text;
  n integer;
BEGIN
  FOR cmd IN SELECT DISTINCT objid FROM pg_catalog.pg_event_trigger_ddl_commands()
             WHERE classid = 'pg_catalog.pg_class'::pg_catalog.regclass LOOP
    FOR k IN SELECT c.conname, c.conrelid::regclass AS tbl, p.relname AS primary_name
             FROM pg_catalog.pg_constraint c JOIN pg_catalog.pg_class p ON p.oid = c.confrelid
             JOIN pg_catalog.pg_class t ON t.oid = c.conrelid
             WHERE c.conrelid = cmd.objid AND c.contype = 'f'
               AND c.conname LIKE t.relname || '\_%\_fkey%'
               AND c.conname ~ '_fkey[0-9]*$'
             ORDER BY c.oid LOOP
      base := left(k.primary_name, 60);
      candidate := base;
      n := 0;
      WHILE EXISTS (SELECT 1 FROM pg_catalog.pg_constraint
                    WHERE conrelid = cmd.objid AND conname = candidate) LOOP
        n := n + 1;
        candidate := base || lpad(n::text, 3, '0');
      END LOOP;
      EXECUTE format('ALTER TABLE %s RENAME CONSTRAINT %I TO %I', k.tbl, k.conname, candidate);
    END LOOP;
  END LOOP;
END $$;

DROP EVENT TRIGGER IF EXISTS sa_name_foreign_keys;
CREATE EVENT TRIGGER sa_name_foreign_keys ON ddl_command_end
  WHEN TAG IN ('CREATE TABLE', 'ALTER TABLE')
  EXECUTE FUNCTION svcompat.sa_name_foreign_keys();

-- DEFAULT AUTOINCREMENT columns (identity columns here) as the engine keeps
-- them: a value given explicitly that is beyond the column's last one makes
-- the next generated value follow it (max + 1), and every value inserted is
-- the connection's @@identity. A row trigger per column does both; it runs
-- as the schema's owner, since the sequence is no business of the inserter.
CREATE OR REPLACE FUNCTION svcompat.sa_autoincrement() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v bigint := (to_jsonb(NEW) ->> TG_ARGV[0])::bigint;
  seq text;
  last bigint;
BEGIN
  IF v IS NULL THEN
    RETURN NEW;
  END IF;
  IF TG_OP = 'INSERT' THEN
    PERFORM set_config('sqlany.identity', v::text, false);
  END IF;
  seq := pg_get_serial_sequence(format('%I.%I', TG_TABLE_SCHEMA, TG_TABLE_NAME), TG_ARGV[0]);
  IF seq IS NULL OR v < 1 THEN
    RETURN NEW;
  END IF;
  last := pg_sequence_last_value(seq::regclass);
  IF last IS NULL OR v > last THEN
    -- Concurrent explicit values: the highest one wins.
    PERFORM pg_advisory_xact_lock(seq::regclass::oid::bigint);
    last := pg_sequence_last_value(seq::regclass);
    IF last IS NULL OR v > last THEN
      PERFORM setval(seq::regclass, v);
    END IF;
  END IF;
  RETURN NEW;
END $$;

-- @@identity: the last value inserted into an autoincrement column by this
-- connection, 0 before the first.
CREATE OR REPLACE FUNCTION svcompat.sa_identity() RETURNS bigint
LANGUAGE sql VOLATILE AS $$
  SELECT COALESCE(NULLIF(current_setting('sqlany.identity', true), ''), '0')::bigint
$$;

-- The triggers of a table's autoincrement columns: one for each identity
-- column, none for a column that is gone or renamed.
CREATE OR REPLACE PROCEDURE svcompat.sa_follow_autoincrement(rel oid)
LANGUAGE plpgsql AS $$
DECLARE
  r record;
BEGIN
  FOR r IN SELECT t.tgname FROM pg_catalog.pg_trigger t
           WHERE t.tgrelid = rel AND t.tgname LIKE 'sa\_autoincrement\_%'
             AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a
                             WHERE a.attrelid = rel AND a.attidentity <> '' AND NOT a.attisdropped
                               AND t.tgname = 'sa_autoincrement_' || a.attnum
                               AND pg_catalog.encode(t.tgargs, 'escape') = a.attname || '\000') LOOP
    EXECUTE format('DROP TRIGGER %I ON %s', r.tgname, rel::regclass);
  END LOOP;
  FOR r IN SELECT a.attnum, a.attname FROM pg_catalog.pg_attribute a
           JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
           WHERE a.attrelid = rel AND a.attidentity <> '' AND NOT a.attisdropped AND c.relkind = 'r'
             AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_trigger t
                             WHERE t.tgrelid = rel AND t.tgname = 'sa_autoincrement_' || a.attnum) LOOP
    EXECUTE format('CREATE TRIGGER %I BEFORE INSERT OR UPDATE OF %I ON %s FOR EACH ROW '
                   'EXECUTE FUNCTION svcompat.sa_autoincrement(%L)',
                   'sa_autoincrement_' || r.attnum, r.attname, rel::regclass, r.attname);
  END LOOP;
END $$;

CREATE OR REPLACE FUNCTION svcompat.sa_follow_autoincrement_ddl() RETURNS event_trigger
LANGUAGE plpgsql AS $$
DECLARE
  cmd record;
BEGIN
  FOR cmd IN SELECT DISTINCT objid FROM pg_catalog.pg_event_trigger_ddl_commands()
             WHERE classid = 'pg_catalog.pg_class'::pg_catalog.regclass AND NOT in_extension
               AND objsubid = 0 LOOP
    IF EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
               WHERE c.oid = cmd.objid AND c.relkind = 'r' AND svcompat.sa_user_schema(s.nspname)) THEN
      CALL svcompat.sa_follow_autoincrement(cmd.objid);
    END IF;
  END LOOP;
END $$;

DROP EVENT TRIGGER IF EXISTS sa_follow_autoincrement;
CREATE EVENT TRIGGER sa_follow_autoincrement ON ddl_command_end
  WHEN TAG IN ('CREATE TABLE', 'ALTER TABLE')
  EXECUTE FUNCTION svcompat.sa_follow_autoincrement_ddl();

-- Tables made before this schema knew them get their triggers now.
DO $$
DECLARE
  r record;
BEGIN
  FOR r IN SELECT DISTINCT a.attrelid FROM pg_catalog.pg_attribute a
           JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
           JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
           WHERE a.attidentity <> '' AND NOT a.attisdropped AND c.relkind = 'r'
             AND svcompat.sa_user_schema(s.nspname) LOOP
    CALL svcompat.sa_follow_autoincrement(r.attrelid);
  END LOOP;
END $$;

-- An object created in a user's schema belongs to that user, whoever
-- created it: the qualifier names the owner.
CREATE OR REPLACE FUNCTION svcompat.sa_owner_follows_schema() RETURNS event_trigger
LANGUAGE plpgsql AS $$
DECLARE
  cmd record;
  owner_name name;
  kind text;
BEGIN
  FOR cmd IN SELECT * FROM pg_catalog.pg_event_trigger_ddl_commands() WHERE NOT in_extension LOOP
    SELECT r.rolname INTO owner_name
    FROM pg_catalog.pg_namespace s JOIN pg_catalog.pg_roles r ON r.oid = s.nspowner
    WHERE s.nspname = cmd.schema_name AND NOT r.rolsuper
      AND pg_catalog.pg_has_role(r.oid, 'sa_user', 'MEMBER');
    CONTINUE WHEN NOT FOUND;
    kind := NULL;
    IF cmd.classid = 'pg_catalog.pg_class'::pg_catalog.regclass THEN
      SELECT CASE c.relkind WHEN 'r' THEN 'TABLE' WHEN 'p' THEN 'TABLE' WHEN 'v' THEN 'VIEW'
                            WHEN 'm' THEN 'MATERIALIZED VIEW' WHEN 'S' THEN 'SEQUENCE' END
      INTO kind
      FROM pg_catalog.pg_class c
      WHERE c.oid = cmd.objid AND c.relowner <> (SELECT oid FROM pg_catalog.pg_roles WHERE rolname = owner_name)
        AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend d
                        WHERE d.classid = 'pg_catalog.pg_class'::pg_catalog.regclass
                          AND d.objid = c.oid AND d.deptype IN ('a', 'i'));
    ELSIF cmd.classid = 'pg_catalog.pg_proc'::pg_catalog.regclass THEN
      SELECT CASE p.prokind WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END INTO kind
      FROM pg_catalog.pg_proc p
      WHERE p.oid = cmd.objid AND p.proowner <> (SELECT oid FROM pg_catalog.pg_roles WHERE rolname = owner_name);
    ELSIF cmd.classid = 'pg_catalog.pg_type'::pg_catalog.regclass THEN
      SELECT CASE t.typtype WHEN 'd' THEN 'DOMAIN' ELSE 'TYPE' END INTO kind
      FROM pg_catalog.pg_type t
      WHERE t.oid = cmd.objid AND t.typtype IN ('d', 'e', 'c') AND t.typrelid = 0
        AND t.typowner <> (SELECT oid FROM pg_catalog.pg_roles WHERE rolname = owner_name);
    END IF;
    IF kind IS NOT NULL THEN
      EXECUTE format('ALTER %s %s OWNER TO %I', kind, cmd.object_identity, owner_name);
    END IF;
  END LOOP;
END $$;

DROP EVENT TRIGGER IF EXISTS sa_owner_follows_schema;
CREATE EVENT TRIGGER sa_owner_follows_schema ON ddl_command_end
  WHEN TAG IN ('CREATE TABLE', 'CREATE TABLE AS', 'SELECT INTO', 'CREATE VIEW',
               'CREATE MATERIALIZED VIEW', 'CREATE SEQUENCE', 'CREATE FUNCTION',
               'CREATE PROCEDURE', 'CREATE DOMAIN', 'CREATE TYPE')
  EXECUTE FUNCTION svcompat.sa_owner_follows_schema();

GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA svcompat TO PUBLIC;
GRANT EXECUTE ON ALL PROCEDURES IN SCHEMA svcompat, dbo TO PUBLIC;
REVOKE ALL ON PROCEDURE svcompat.sa_set_password(text, text) FROM PUBLIC;
REVOKE ALL ON PROCEDURE svcompat.sa_own_schema(text) FROM PUBLIC;
