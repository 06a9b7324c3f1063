-- The catalog views as they were before their names became svcompat.sa_name
-- (names of citext, every lookup a scan of the catalog), in the schemas
-- sv_before_sys and sv_before_dbo: the reference that the views' differential
-- test (catalog_views_test.cpp) compares the compatibility schema's views
-- with, row for row, and the yardstick of scripts/bench-data-validity.sh,
-- which also installs them in place of sys and dbo (the schema names
-- replaced) to time the check with them. Kept as they were: not to be
-- brought up to date with the views.

CREATE SCHEMA IF NOT EXISTS sv_before_sys;
CREATE SCHEMA IF NOT EXISTS sv_before_dbo;
GRANT USAGE ON SCHEMA sv_before_sys, sv_before_dbo TO PUBLIC;

DROP VIEW IF EXISTS sv_before_sys.systable, sv_before_sys.syscolumn, sv_before_sys.syscolumns, sv_before_sys.systrigger,
  sv_before_sys.sysprocedure, sv_before_sys.sysindex, sv_before_sys.sysviews, sv_before_sys.sysforeignkeys, sv_before_sys.sysforeignkey,
  sv_before_sys.sysuserperm, sv_before_sys.sysuserperms, sv_before_sys.sysgroups, sv_before_dbo.sysobjects, sv_before_dbo.syscolumns,
  sv_before_dbo.systypes;

CREATE VIEW sv_before_sys.systable AS
SELECT c.oid::bigint AS table_id,
       0::smallint AS file_id,
       CASE WHEN c.relkind IN ('r', 'p') THEN svcompat.sa_row_count(c.oid) ELSE 0 END AS count,
       0::bigint AS first_page,
       0::bigint AS last_page,
       COALESCE((SELECT x.indexrelid::bigint FROM pg_catalog.pg_index x
                 WHERE x.indrelid = c.oid AND x.indisprimary LIMIT 1), 0) AS primary_root,
       s.nspowner::bigint AS creator,
       c.relname::public.citext AS table_name,
       (CASE WHEN c.relkind IN ('v', 'm') THEN 'VIEW' ELSE 'BASE' END)::varchar(10) AS table_type,
       CASE WHEN c.relkind = 'v' THEN pg_catalog.pg_get_viewdef(c.oid) END AS view_def,
       pg_catalog.obj_description(c.oid, 'pg_class') AS remarks,
       'N'::char(1) AS replicate
FROM pg_catalog.pg_class c
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND svcompat.sa_user_schema(s.nspname);

CREATE VIEW sv_before_sys.syscolumn AS
SELECT a.attrelid::bigint AS table_id,
       a.attnum::integer AS column_id,
       (CASE WHEN svcompat.sa_in_primary_key(a.attrelid, a.attnum) THEN 'Y' ELSE 'N' END)::char(1) AS pkey,
       a.atttypid::bigint AS domain_id,
       (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::char(1) AS nulls,
       svcompat.sa_width(a.atttypid, a.atttypmod) AS width,
       svcompat.sa_scale(a.atttypid, a.atttypmod) AS scale,
       a.attname::public.citext AS column_name,
       pg_catalog.col_description(a.attrelid, a.attnum) AS remarks,
       CASE WHEN a.attidentity <> '' THEN 'autoincrement'
            -- without the cast to the engine's own character types
            ELSE pg_catalog.regexp_replace(pg_catalog.pg_get_expr(d.adbin, d.adrelid),
                                           '::(svcompat\.sa_varchar_[0-9]+|public\.citext|citext)$', '') END AS "default",
       NULL::text AS "check",
       CASE WHEN t.typtype = 'd' THEN t.oid::bigint END AS user_type,
       svcompat.sa_type_name(a.atttypid, a.atttypmod)::varchar(160) AS coltype
FROM pg_catalog.pg_attribute a
JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
JOIN pg_catalog.pg_type t ON t.oid = a.atttypid
LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
WHERE a.attnum > 0 AND NOT a.attisdropped
  AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND svcompat.sa_user_schema(s.nspname);

CREATE VIEW sv_before_sys.syscolumns AS
SELECT s.nspname::public.citext AS creator,
       col.column_name AS cname,
       c.relname::public.citext AS tname,
       col.coltype,
       col.nulls,
       col.width AS length,
       col.scale AS syslength,
       col.pkey AS in_primary_key,
       col.column_id AS colno,
       col."default" AS default_value,
       'normal'::varchar(10) AS column_kind,
       col.remarks
FROM sv_before_sys.syscolumn col
JOIN pg_catalog.pg_class c ON c.oid = col.table_id::oid
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace;

CREATE VIEW sv_before_sys.systrigger AS
SELECT t.oid::bigint AS trigger_id,
       t.tgrelid::bigint AS table_id,
       (CASE WHEN t.tgtype & 4 <> 0 THEN 'I'
             WHEN t.tgtype & 8 <> 0 THEN 'D'
             WHEN t.tgtype & 16 <> 0 AND pg_catalog.array_length(t.tgattr, 1) > 0 THEN 'C'
             ELSE 'U' END)::char(1) AS event,
       (CASE WHEN t.tgtype & 2 <> 0 THEN 'B' ELSE 'A' END)::char(1) AS trigger_time,
       svcompat.sa_trigger_order(t.tgname) AS trigger_order,
       NULL::char(1) AS referential_action,
       svcompat.sa_trigger_name(t.tgname)::public.citext AS trigger_name,
       NULL::bigint AS foreign_table_id,
       NULL::bigint AS foreign_key_id,
       pg_catalog.pg_get_triggerdef(t.oid) AS trigger_defn,
       pg_catalog.obj_description(t.oid, 'pg_trigger') AS remarks,
       c.relname::public.citext AS tname,
       s.nspname::public.citext AS owner
FROM pg_catalog.pg_trigger t
JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE NOT t.tgisinternal AND svcompat.sa_user_schema(s.nspname)
  AND t.tgname NOT LIKE 'sa\_autoincrement\_%';

CREATE VIEW sv_before_sys.sysprocedure AS
SELECT p.oid::bigint AS proc_id,
       s.nspowner::bigint AS creator,
       p.proname::public.citext AS proc_name,
       pg_catalog.pg_get_functiondef(p.oid) AS proc_defn,
       pg_catalog.obj_description(p.oid, 'pg_proc') AS remarks,
       'N'::char(1) AS replicate,
       NULL::integer AS srvid
FROM pg_catalog.pg_proc p
JOIN pg_catalog.pg_namespace s ON s.oid = p.pronamespace
WHERE p.prokind IN ('f', 'p')
  AND p.prorettype NOT IN ('pg_catalog.trigger'::pg_catalog.regtype,
                           'pg_catalog.event_trigger'::pg_catalog.regtype)
  AND (svcompat.sa_user_schema(s.nspname) OR s.nspname = 'dbo')
  AND s.nspname <> 'public';

CREATE VIEW sv_before_sys.sysindex AS
SELECT x.indrelid::bigint AS table_id,
       x.indexrelid::bigint AS index_id,
       0::bigint AS root,
       0::smallint AS file_id,
       (CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k
                          WHERE k.conindid = x.indexrelid AND k.contype = 'u') THEN 'U'
             WHEN x.indisunique THEN 'Y' ELSE 'N' END)::char(1) AS "unique",
       s.nspowner::bigint AS creator,
       i.relname::public.citext AS index_name,
       pg_catalog.obj_description(x.indexrelid, 'pg_class') AS remarks
FROM pg_catalog.pg_index x
JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid
JOIN pg_catalog.pg_class c ON c.oid = x.indrelid
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE NOT x.indisprimary AND svcompat.sa_user_schema(s.nspname);

CREATE VIEW sv_before_sys.sysviews AS
SELECT s.nspname::public.citext AS vcreator,
       c.relname::public.citext AS viewname,
       pg_catalog.pg_get_viewdef(c.oid) AS viewtext
FROM pg_catalog.pg_class c
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE c.relkind IN ('v', 'm') AND svcompat.sa_user_schema(s.nspname);

-- A key's columns read "FkCol IS PkCol", several joined by commas.
CREATE VIEW sv_before_sys.sysforeignkey AS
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

CREATE VIEW sv_before_sys.sysforeignkeys AS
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

CREATE VIEW sv_before_sys.sysuserperm AS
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

CREATE VIEW sv_before_sys.sysuserperms AS
SELECT user_id, user_name, resourceauth, dbaauth, scheduleauth, user_group, publishauth,
       remotedbaauth, remarks
FROM sv_before_sys.sysuserperm;

CREATE VIEW sv_before_sys.sysgroups AS
SELECT g.group_name, g.member_name FROM svcompat.sa_group_member g;

CREATE VIEW sv_before_dbo.sysobjects AS
SELECT c.relname::public.citext AS name,
       c.oid::bigint AS id,
       s.nspowner::bigint AS uid,
       (CASE WHEN c.relkind IN ('v', 'm') THEN 'V' ELSE 'U' END)::varchar(2) AS type,
       0::smallint AS userstat,
       0::smallint AS sysstat,
       NULL::timestamp AS crdate
FROM pg_catalog.pg_class c
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND svcompat.sa_user_schema(s.nspname)
UNION ALL
SELECT p.proname::public.citext, p.oid::bigint, s.nspowner::bigint, 'P', 0, 0, NULL
FROM pg_catalog.pg_proc p
JOIN pg_catalog.pg_namespace s ON s.oid = p.pronamespace
WHERE p.prokind IN ('f', 'p')
  AND p.prorettype NOT IN ('pg_catalog.trigger'::pg_catalog.regtype,
                           'pg_catalog.event_trigger'::pg_catalog.regtype)
  AND svcompat.sa_user_schema(s.nspname) AND s.nspname <> 'public'
UNION ALL
SELECT svcompat.sa_trigger_name(t.tgname)::public.citext, t.oid::bigint, s.nspowner::bigint, 'TR', 0, 0, NULL
FROM pg_catalog.pg_trigger t
JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE NOT t.tgisinternal AND svcompat.sa_user_schema(s.nspname)
  AND t.tgname NOT LIKE 'sa\_autoincrement\_%';

CREATE VIEW sv_before_dbo.syscolumns AS
SELECT col.table_id AS id,
       0::smallint AS number,
       col.column_id::smallint AS colid,
       (CASE WHEN col.nulls = 'Y' THEN 8 ELSE 0 END)::smallint AS status,
       col.domain_id AS type,
       col.width AS length,
       0::smallint AS "offset",
       COALESCE(col.user_type, 0) AS usertype,
       0::integer AS cdefault,
       0::integer AS domain,
       col.column_name AS name,
       NULL::varchar(255) AS printfmt,
       col.width AS prec,
       col.scale
FROM sv_before_sys.syscolumn col;

CREATE VIEW sv_before_dbo.systypes AS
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

GRANT SELECT ON ALL TABLES IN SCHEMA sv_before_sys, sv_before_dbo TO PUBLIC;
