// The functions that translated statements call, for a depot in PostgreSQL: the same
// rules as the SQLite functions of sql_functions.cpp, as SQL and PL/pgSQL functions
// created in the depot's own schema. The translator's PostgreSQL writer calls them:
//   wm_upper(x), wm_lower(x)   fold ASCII and the Latin-1 letters (æøå é ... <-> ÆØÅ É ...)
//                              and nothing else, whatever the database's locale;
//   wm_text(x)                 the text of a value as the pages show it: integers plainly,
//                              other numbers with up to 15 significant digits;
//   wm_v(x)                    a value with its kind in front ('i', 'r' or 't'), so that
//                              wm_add can tell numbers from text per row;
//   wm_add(VARIADIC text[])    the dialect's "+" over wm_v values: the sum while every
//                              operand so far is a number (a blank adds nothing), else the
//                              text of each in turn, a blank counting as empty text. It
//                              returns the sum as its text, as PostgreSQL functions have
//                              one result type;
//   wm_cat(VARIADIC text[])    the dialect's "||" over wm_text values, a blank as empty text;
//   wm_char(x[, n])            cast(x as char(n)): the text cut to n characters;
//   wm_int(x), wm_real(x)      cast(x as integer), cast(x as float) as SQLite casts: text
//                              by the number at its start (0 when there is none), an
//                              integer cast of a fraction cut towards zero, a number past
//                              the integers' range held at its end;
//   wm_operand                 the type of a parameter that is an operand of "+": the store
//                              binds it with its kind in front, as wm_v tags a value;
//   wm_typeof(x)               SQLite's typeof: 'integer', 'real', 'text', 'blob', 'null'.
// The store's bookkeeping: wm_note_change stamps the loans' "updated" moment (wm_changes)
// and wm_audit_row records each row a write changes for the audit trail (audit_trail.cpp).
#include <string>
#include <vector>

#include "data/sql_functions.h"

namespace data {
namespace {

// The letters wm_upper and wm_lower exchange: a-z and U+00E0..U+00FE without ÷, and
// their capitals A-Z and U+00C0..U+00DE without ×.
std::string letters(bool capitals) {
  std::string out;
  for (char c = 'a'; c <= 'z'; ++c) out += capitals ? char(c - 32) : c;
  for (int u = 0xE0; u <= 0xFE; ++u) {
    if (u == 0xF7) continue;
    const int code = capitals ? u - 0x20 : u;
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  }
  return out;
}

}  // namespace

std::vector<std::string> postgresFunctionStatements() {
  const std::string small = letters(false), capitals = letters(true);
  return {
      // The kinds of the depot's columns: dates and date-times as ISO text, booleans 0/1.
      "DO $$ BEGIN CREATE DOMAIN wm_date AS text COLLATE \"C\"; "
      "EXCEPTION WHEN duplicate_object THEN NULL; END $$",
      "DO $$ BEGIN CREATE DOMAIN wm_datetime AS text COLLATE \"C\"; "
      "EXCEPTION WHEN duplicate_object THEN NULL; END $$",
      "DO $$ BEGIN CREATE DOMAIN wm_boolean AS integer; "
      "EXCEPTION WHEN duplicate_object THEN NULL; END $$",
      // A parameter that is an operand of "+" comes as wm_v would tag its value ('i5',
      // 'tAB'): PostgreSQL fixes a parameter's type when the statement is prepared, and
      // only the value bound tells whether it is a number or text.
      "DO $$ BEGIN CREATE DOMAIN wm_operand AS text; "
      "EXCEPTION WHEN duplicate_object THEN NULL; END $$",

      "CREATE OR REPLACE FUNCTION wm_upper(text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT translate($1, '" + small + "', '" + capitals + "')$$",
      "CREATE OR REPLACE FUNCTION wm_lower(text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT translate($1, '" + capitals + "', '" + small + "')$$",

      "CREATE OR REPLACE FUNCTION wm_text(text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT $1$$",
      "CREATE OR REPLACE FUNCTION wm_text(bigint) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT $1::text$$",
      "CREATE OR REPLACE FUNCTION wm_text(integer) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT $1::text$$",
      // float8's text with extra_float_digits 0 is C's "%.15g".
      "CREATE OR REPLACE FUNCTION wm_text(double precision) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE "
      "SET extra_float_digits = 0 AS $$SELECT $1::text$$",
      "CREATE OR REPLACE FUNCTION wm_text(numeric) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 = trunc($1) AND abs($1) < 1e18 THEN trunc($1)::text "
      "ELSE wm_text($1::double precision) END$$",

      "CREATE OR REPLACE FUNCTION wm_v(text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT 't' || $1$$",
      "CREATE OR REPLACE FUNCTION wm_v(bigint) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT 'i' || $1::text$$",
      "CREATE OR REPLACE FUNCTION wm_v(integer) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT 'i' || $1::text$$",
      "CREATE OR REPLACE FUNCTION wm_v(double precision) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT 'r' || $1::text$$",
      "CREATE OR REPLACE FUNCTION wm_v(numeric) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 = trunc($1) AND abs($1) < 9223372036854775807 THEN 'i' || trunc($1)::text "
      "ELSE 'r' || ($1::double precision)::text END$$",

      "CREATE OR REPLACE FUNCTION wm_add(VARIADIC a text[]) RETURNS text LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$\n"
      "DECLARE kind text := 'n'; i bigint := 0; d double precision := 0; t text := ''; x text; s numeric;\n"
      "BEGIN\n"
      "  FOREACH x IN ARRAY a LOOP\n"
      "    IF kind = 't' THEN t := t || coalesce(substr(x, 2), ''); CONTINUE; END IF;\n"
      "    IF x IS NULL THEN CONTINUE; END IF;\n"
      "    IF left(x, 1) = 't' THEN\n"
      "      IF kind = 'i' THEN t := i::text; ELSIF kind = 'r' THEN t := wm_text(d); END IF;\n"
      "      kind := 't'; t := t || substr(x, 2); CONTINUE;\n"
      "    END IF;\n"
      "    IF kind = 'n' THEN\n"
      "      kind := left(x, 1); d := substr(x, 2)::double precision;\n"
      "      IF kind = 'i' THEN i := substr(x, 2)::bigint; END IF; CONTINUE;\n"
      "    END IF;\n"
      "    IF kind = 'i' AND left(x, 1) = 'i' THEN\n"
      "      s := i::numeric + substr(x, 2)::numeric;\n"
      "      IF s BETWEEN -9223372036854775808 AND 9223372036854775807 THEN i := s; CONTINUE; END IF;\n"
      "    END IF;\n"
      "    d := (CASE WHEN kind = 'i' THEN i::double precision ELSE d END) + substr(x, 2)::double precision;\n"
      "    kind := 'r';\n"
      "  END LOOP;\n"
      "  RETURN CASE kind WHEN 'n' THEN NULL WHEN 'i' THEN i::text WHEN 'r' THEN wm_text(d) ELSE t END;\n"
      "END $$",
      "CREATE OR REPLACE FUNCTION wm_cat(VARIADIC a text[]) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT array_to_string($1, '')$$",
      "CREATE OR REPLACE FUNCTION wm_char(text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT $1$$",
      "CREATE OR REPLACE FUNCTION wm_char(text, bigint) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $2 < 0 THEN $1 ELSE left($1, least($2, 2147483647)::integer) END$$",

      // SQLite's casts to numbers, which never fail: text counts by the number it starts
      // with (blanks and a sign before it), 0 when it starts with none.
      "CREATE OR REPLACE FUNCTION wm_int(bigint) RETURNS bigint LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT $1$$",
      "CREATE OR REPLACE FUNCTION wm_int(integer) RETURNS bigint LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT $1::bigint$$",
      "CREATE OR REPLACE FUNCTION wm_int(numeric) RETURNS bigint LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 >= 9223372036854775807 THEN 9223372036854775807 "
      "WHEN $1 <= -9223372036854775808 THEN -9223372036854775808 ELSE trunc($1)::bigint END$$",
      "CREATE OR REPLACE FUNCTION wm_int(double precision) RETURNS bigint LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 >= 9223372036854775807::double precision THEN 9223372036854775807 "
      "WHEN $1 <= -9223372036854775808::double precision THEN -9223372036854775808 "
      "WHEN $1 <> $1 THEN 0 ELSE trunc($1)::bigint END$$",
      "CREATE OR REPLACE FUNCTION wm_int(text) RETURNS bigint LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 IS NOT NULL THEN "
      "coalesce(wm_int(substring($1 from '^[ \t\n\r\f\v]*([+-]?[0-9]+)')::numeric), 0) END$$",
      "CREATE OR REPLACE FUNCTION wm_int(bytea) RETURNS bigint LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT wm_int(encode($1, 'escape'))$$",
      "CREATE OR REPLACE FUNCTION wm_real(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE "
      "PARALLEL SAFE AS $$SELECT $1$$",
      "CREATE OR REPLACE FUNCTION wm_real(bigint) RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT $1::double precision$$",
      "CREATE OR REPLACE FUNCTION wm_real(integer) RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT $1::double precision$$",
      // A number past a double's range is infinite, one too small for it 0, as on SQLite.
      "CREATE OR REPLACE FUNCTION wm_real(text) RETURNS double precision LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$\n"
      "DECLARE m text := substring($1 from '^[ \t\n\r\f\v]*([+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?)');\n"
      "BEGIN\n"
      "  IF $1 IS NULL THEN RETURN NULL; END IF;\n"
      "  IF m IS NULL THEN RETURN 0; END IF;\n"
      "  BEGIN\n"
      "    RETURN m::double precision;\n"
      "  EXCEPTION WHEN numeric_value_out_of_range THEN\n"
      "    RETURN CASE WHEN m ~ '[eE]-' OR m ~ '^[+-]?[0.]*$' OR m ~ '^[+-]?0*[.]' THEN 0::double precision\n"
      "                WHEN left(m, 1) = '-' THEN '-Infinity'::double precision ELSE 'Infinity'::double precision END;\n"
      "  END;\n"
      "END $$",
      "CREATE OR REPLACE FUNCTION wm_real(numeric) RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT wm_real($1::text)$$",
      "CREATE OR REPLACE FUNCTION wm_real(bytea) RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT wm_real(encode($1, 'escape'))$$",

      "CREATE OR REPLACE FUNCTION wm_typeof(text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 IS NULL THEN 'null' ELSE 'text' END$$",
      "CREATE OR REPLACE FUNCTION wm_typeof(bigint) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 IS NULL THEN 'null' ELSE 'integer' END$$",
      "CREATE OR REPLACE FUNCTION wm_typeof(integer) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 IS NULL THEN 'null' ELSE 'integer' END$$",
      "CREATE OR REPLACE FUNCTION wm_typeof(double precision) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 IS NULL THEN 'null' ELSE 'real' END$$",
      "CREATE OR REPLACE FUNCTION wm_typeof(numeric) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 IS NULL THEN 'null' WHEN $1 = trunc($1) THEN 'integer' ELSE 'real' END$$",
      "CREATE OR REPLACE FUNCTION wm_typeof(bytea) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS "
      "$$SELECT CASE WHEN $1 IS NULL THEN 'null' ELSE 'blob' END$$",

      // The loans' "updated" moment: the program's clock when it wrote (wm.now, set by each
      // writing transaction of the store), else the server's.
      "CREATE OR REPLACE FUNCTION wm_note_change() RETURNS trigger LANGUAGE plpgsql AS $$\n"
      "BEGIN\n"
      "  INSERT INTO wm_changes (tabel, changed) VALUES (TG_TABLE_NAME, coalesce(nullif(current_setting('wm.now', "
      "true), ''), to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')))\n"
      "  ON CONFLICT (tabel) DO UPDATE SET changed = EXCLUDED.changed;\n"
      "  RETURN NULL;\n"
      "END $$",

      // Each row a write of the store changes, with its values before and after in column
      // order, into the session's scratch tables (audit_trail.cpp makes them and turns
      // them into the audit row). Writes by others (psql, an import) are not recorded.
      "CREATE OR REPLACE FUNCTION wm_audit_row() RETURNS trigger LANGUAGE plpgsql AS $$\n"
      "DECLARE n bigint;\n"
      "BEGIN\n"
      "  IF coalesce(current_setting('wm.audit', true), '') <> 'on' THEN RETURN NULL; END IF;\n"
      "  INSERT INTO pg_temp.wm_row_changes (op, tabel) VALUES (TG_OP, TG_TABLE_NAME) RETURNING nr INTO n;\n"
      "  IF TG_OP <> 'INSERT' THEN\n"
      "    INSERT INTO pg_temp.wm_row_values SELECT n, 'o', e.k, e.value\n"
      "    FROM json_each_text(row_to_json(OLD)) WITH ORDINALITY AS e(key, value, k);\n"
      "  END IF;\n"
      "  IF TG_OP <> 'DELETE' THEN\n"
      "    INSERT INTO pg_temp.wm_row_values SELECT n, 'n', e.k, e.value\n"
      "    FROM json_each_text(row_to_json(NEW)) WITH ORDINALITY AS e(key, value, k);\n"
      "  END IF;\n"
      "  RETURN NULL;\n"
      "END $$",

      // Puts wm_audit_row on every table of the depot but the store's own bookkeeping;
      // run after each schema step, so that a table a step adds is watched too.
      "CREATE OR REPLACE FUNCTION wm_watch_tables() RETURNS void LANGUAGE plpgsql AS $$\n"
      "DECLARE t text;\n"
      "BEGIN\n"
      "  FOR t IN SELECT c.relname FROM pg_class c WHERE c.relnamespace = current_schema()::regnamespace\n"
      "      AND c.relkind = 'r' AND c.relname <> 'webaudit' AND c.relname NOT LIKE 'wm\\_%' LOOP\n"
      "    EXECUTE format('CREATE OR REPLACE TRIGGER wm_audit AFTER INSERT OR UPDATE OR DELETE ON %I '\n"
      "                   'FOR EACH ROW EXECUTE FUNCTION wm_audit_row()', t);\n"
      "  END LOOP;\n"
      "END $$",
  };
}

}  // namespace data
