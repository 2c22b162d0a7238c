* The queued PDF export of the member list: tcInput is the event's input (the search and the
* session), the result the export's name in that session's export folder.
LPARAMETERS tcInput, toQueue
LOCAL loExport, lcFile
loExport = CREATEOBJECT("RVQueuedExport")
lcFile = loExport.PrintMembers(tcInput, server)
IF EMPTY(lcFile)
  ERROR loExport.cErrorMsg
ENDIF
RETURN lcFile
