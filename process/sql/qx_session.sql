-- The session table of qxSessionSQL with its indexes and the two functions the class calls.
-- Safe to run again: every object is created only when missing or replaced in place.
-- Install with: varnex-session-sql "host=... dbname=... user=..."  (or psql -f this file).

CREATE TABLE IF NOT EXISTS qxSession (
  sessionid char(9) NOT NULL,
  userid    char(15) NOT NULL DEFAULT '',
  firston   timestamp,
  laston    timestamp,
  vars      text NOT NULL DEFAULT '',
  browser   text NOT NULL DEFAULT '',
  ip        text NOT NULL DEFAULT '',
  hits      integer NOT NULL DEFAULT 0
);

-- Lookups go by id and last access together; housekeeping by last access alone.
CREATE INDEX IF NOT EXISTS qxsession_sessionid ON qxSession (sessionid, laston);
CREATE INDEX IF NOT EXISTS qxsession_laston ON qxSession (laston);

-- PL/pgSQL rather than SQL functions: a SQL function is parsed and planned again on every call,
-- PL/pgSQL keeps the plans of its queries for the connection.

-- p_found is 1 when a session with the id is valid (last access after the cutoff), else 0.
CREATE OR REPLACE FUNCTION sp_qx_IsSession(p_sessionid char(9), p_cutoff timestamp, OUT p_found integer)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  p_found := CASE WHEN EXISTS (SELECT 1 FROM qxSession WHERE sessionid = p_sessionid AND laston > p_cutoff)
                  THEN 1 ELSE 0 END;
END
$$;

-- The valid session row with the id, all eight columns in table order (none when not valid).
CREATE OR REPLACE FUNCTION sp_qx_LocateSession(p_sessionid char(9), p_cutoff timestamp)
RETURNS SETOF qxSession
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN QUERY
    SELECT * FROM qxSession WHERE sessionid = p_sessionid AND laston > p_cutoff ORDER BY laston DESC LIMIT 1;
END
$$;
