; VORLAN.CTL -- control file of a small echomail node, 2:250/10 in FidoNet.
;
; Lines whose first word begins with ";", "-" or "*" are comments. Everything
; is read in upper case, so "mail/" and "MAIL/" are the same setting, and file
; names are found whatever their case on disk.
;
; Every directory below is a prefix: the file name is appended as it stands,
; so each one ends in "/". They are relative to the directory vorlan runs in;
; create them once before the first run:
;     mkdir MAIL IN OUT TEMP HOLD DUPES BASE

; ---- who we are ---------------------------------------------------------
; Zone 2 belongs to the domain fidonet; our primary address in it.
ZONE 2 fidonet
DOMAIN fidonet 2:250/10

; ---- where things are ---------------------------------------------------
; The mailer's netmail directory: netmail for us, mail for areas we do not
; carry, and the file-attach messages that tell the mailer what to send.
MAILPATH MAIL/
; The mailer's inbound directory: loose packets and received mail bundles.
FILESPATH IN/
; Outbound root: bundles go to OUT/fidonet.002/ (domain and zone).
ARCHIVEPATH OUT/
; Scratch room where outbound packets are built before they are packed.
TEMPPATH TEMP/
; Duplicates, kept as *.MSG so we can see who is looping mail.
DUPPATH DUPES/
; Bad packets, bundles we cannot unpack and messages failing the security
; check. Look here whenever VORLAN.LOG has a new line.
HOLDPATH HOLD/
; The BBS's Hudson message base (MSGINFO.BBS, MSGHDR.BBS, ...).
QUICKBBSPATH BASE/

; ---- the log ---------------------------------------------------------------
; VORLAN.LOG gets the problems at level 1 (the default). Level 2 adds the
; start and end of every run, every error that ends one, each message set
; aside (duplicate, unknown area, security, base full) with its area and
; origin, and a summary of what the run did; level 3 also each packet and
; bundle read and each bundle written. Rotate the file now and then.
LOGLEVEL 2

; ---- security -------------------------------------------------------------
; Only toss packets from nodes listed below, with their packet password, and
; only into areas the sending node is listed for in AREAS.BBS.
SECURE

; ---- our links -------------------------------------------------------------
; The uplink (our hub): packet password HUBPASS.
ATTR 2:250/1 PW=HUBPASS
; First downlink: packet password ELEVEN.
ATTR 2:250/11 PW=ELEVEN
; Second downlink: packet password TWELVE. HOLD: its mail waits until it
; calls us instead of being sent out.
ATTR 2:250/12 HOLD PW=TWELVE

; ---- packing outbound mail ------------------------------------------------
; The first downlink asked for ZIP bundles, with the full command line.
PACK 2:250/11 PKZIP -A
; Everyone else gets what DEFAULTARC names: one word, the program only.
DEFAULTARC PKZIP

; ---- the areas --------------------------------------------------------------
; Which areas we carry, on which board, and who gets them.
AREAS AREAS.BBS

; ---- with binkd instead of a DOS mailer --------------------------------------
; binkd sends what a Binkley-style outbound lists and never reads attach
; messages. These lines (see vorlan.ctl(5) and binkd.conf beside this file)
; make vorlan list its bundles in flow files there, under busy flags, and
; pack the netmail written here; without them it writes attaches as above.
;OUTBOUND fidonet /srv/fido/outb 2
;ROUTE * 2:250/1
;BUSYAGE 12h
