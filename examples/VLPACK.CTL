; VLPACK.CTL -- the purge rules of vlpack, one line per board or area tag.
;   KEEP n   at most n messages on the board (the newest)
;   DAYS d   none older than d days
; A board's line takes from DEFAULT what it does not name; 0 lifts a limit.
; Messages that wait to be sent out are never purged.
DEFAULT     KEEP 500  DAYS 60
FIDO.TECH   KEEP 2000
LOCAL.CHAT  DAYS 0
