; Example system: one own address, one uplink, two echo areas.
ZONE 1 fidonet
DOMAIN fidonet 1:100/1
QUICKBBSPATH msgbase/
MAILPATH mail/
FILESPATH inbound/
ARCHIVEPATH outbound/
TEMPPATH temp/
DUPPATH dupes/
HOLDPATH hold/
