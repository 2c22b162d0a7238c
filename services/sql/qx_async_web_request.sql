-- The event table of qxAsyncWebRequestSQL with the index its takers read along.
-- Safe to run again: every object is created only when missing.
-- Install with: psql "host=... dbname=... user=..." -f qx_async_web_request.sql

CREATE TABLE IF NOT EXISTS qxAsyncWebRequest (
  id         char(13) NOT NULL PRIMARY KEY,
  title      varchar(60) NOT NULL DEFAULT '',
  returndata text NOT NULL DEFAULT '',
  inputdata  text NOT NULL DEFAULT '',
  type       char(15) NOT NULL DEFAULT '',
  priority   integer NOT NULL DEFAULT 0,
  submitted  timestamp,
  started    timestamp,
  completed  timestamp,
  expire     integer NOT NULL DEFAULT 900,
  status     text NOT NULL DEFAULT '',
  username   char(20) NOT NULL DEFAULT '',
  chkcounter integer NOT NULL DEFAULT 0,
  cancelled  boolean NOT NULL DEFAULT false,
  properties text NOT NULL DEFAULT ''
);

-- Waiting events of a type in the order they are taken.
CREATE INDEX IF NOT EXISTS qxasyncwebrequest_waiting ON qxAsyncWebRequest
  (type, priority DESC, submitted, id) WHERE started IS NULL AND completed IS NULL;
-- Started events not completed: the few a taker looks at for a lost claim.
CREATE INDEX IF NOT EXISTS qxasyncwebrequest_started ON qxAsyncWebRequest (type)
  WHERE started IS NOT NULL AND completed IS NULL;
