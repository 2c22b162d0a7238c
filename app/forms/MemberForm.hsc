* The member form of RostaviaApp: a member's fields on two pages, the member's phones, and the
* Save and Next buttons, whose Click methods run on the server when the page posts back.
*
* The text boxes are bound to the member table's fields as the handler copies one member into the
* cursor c_MemberForm (the edit buffer): a post-back writes into the buffer, Save writes the
* buffer into the member table, Next loads the next member without saving. The handler keeps
* c_MemberPhones (every phone, its member's key as PK), of which the grid shows the member's.

DEFINE CLASS frmMember AS Form
  Caption = "Member"
  Width = 340
  Height = 300
  BackColor = 16052204
  ADD OBJECT lblTitle AS Label WITH Left = 10, Top = 8, Width = 320, Height = 20, ;
    FontSize = 11, FontBold = .T., Caption = "", BackStyle = 0
  ADD OBJECT pgfMain AS PageFrame WITH Left = 10, Top = 34, Width = 320, Height = 200, PageCount = 2
  ADD OBJECT pgfMain.Page1.lblFName AS Label WITH Left = 10, Top = 14, Width = 85, Caption = "First name", BackStyle = 0
  ADD OBJECT pgfMain.Page1.txtFName AS TextBox WITH Left = 100, Top = 10, Width = 200, ;
    ControlSource = "c_MemberForm.M_FNAME", MaxLength = 30
  ADD OBJECT pgfMain.Page1.lblLName AS Label WITH Left = 10, Top = 44, Width = 85, Caption = "Last name", BackStyle = 0
  ADD OBJECT pgfMain.Page1.txtLName AS TextBox WITH Left = 100, Top = 40, Width = 200, ;
    ControlSource = "c_MemberForm.M_LNAME", MaxLength = 30
  ADD OBJECT pgfMain.Page1.lblEmail AS Label WITH Left = 10, Top = 74, Width = 85, Caption = "E-mail", BackStyle = 0
  ADD OBJECT pgfMain.Page1.txtEmail AS TextBox WITH Left = 100, Top = 70, Width = 200, ;
    ControlSource = "c_MemberForm.M_EMAIL", MaxLength = 60
  ADD OBJECT pgfMain.Page2.lblStreet AS Label WITH Left = 10, Top = 14, Width = 85, Caption = "Street", BackStyle = 0
  ADD OBJECT pgfMain.Page2.txtStreet AS TextBox WITH Left = 100, Top = 10, Width = 200, ;
    ControlSource = "c_MemberForm.M_STREET", MaxLength = 60
  ADD OBJECT pgfMain.Page2.lblCity AS Label WITH Left = 10, Top = 44, Width = 85, Caption = "City", BackStyle = 0
  ADD OBJECT pgfMain.Page2.txtCity AS TextBox WITH Left = 100, Top = 40, Width = 200, ;
    ControlSource = "c_MemberForm.M_CITY", MaxLength = 40
  ADD OBJECT pgfMain.Page2.lblPostcode AS Label WITH Left = 10, Top = 74, Width = 85, Caption = "Postcode", BackStyle = 0
  ADD OBJECT pgfMain.Page2.txtPostcode AS TextBox WITH Left = 100, Top = 70, Width = 90, ;
    ControlSource = "c_MemberForm.M_POSTCODE", MaxLength = 12
  ADD OBJECT pgfMain.Page2.grdPhones AS Grid WITH Left = 10, Top = 102, Width = 290, Height = 64, ;
    ColumnCount = 2, RecordSource = "c_MemberPhones", LinkMaster = "c_MemberForm", RelationalExpr = "PK"
  ADD OBJECT cmdSave AS CommandButton WITH Left = 10, Top = 244, Width = 90, Caption = "\<Save"
  ADD OBJECT cmdNext AS CommandButton WITH Left = 110, Top = 244, Width = 90, Caption = "\<Next"
  ADD OBJECT lblStatus AS Label WITH Left = 10, Top = 278, Width = 320, Caption = "", BackStyle = 0

  PROCEDURE Init
    THIS.pgfMain.Page1.Caption = "Name"
    THIS.pgfMain.Page2.Caption = "Address"
    WITH THIS.pgfMain.Page2.grdPhones
      .Column1.ControlSource = "c_MemberPhones.P_TYPE"
      .Column1.Header1.Caption = "Type"
      .Column1.Width = 90
      .Column2.ControlSource = "c_MemberPhones.P_NUMBER"
      .Column2.Header1.Caption = "Number"
      .Column2.Width = 190
    ENDWITH
    THIS.ShowTitle()
  ENDPROC

  * Captions are markup: the member's name is encoded before it becomes one.
  PROCEDURE ShowTitle
    THIS.lblTitle.Caption = HTMLENCODE(ALLTRIM(c_MemberForm.M_FNAME) + " " + ALLTRIM(c_MemberForm.M_LNAME))
  ENDPROC

  PROCEDURE cmdSave.Click
    LOCAL lnPK, loForm
    loForm = THIS.Parent
    lnPK = c_MemberForm.PK
    SELECT member
    LOCATE FOR PK = m.lnPK
    IF FOUND()
      REPLACE M_FNAME WITH c_MemberForm.M_FNAME, M_LNAME WITH c_MemberForm.M_LNAME, ;
        M_EMAIL WITH c_MemberForm.M_EMAIL, M_STREET WITH c_MemberForm.M_STREET, ;
        M_CITY WITH c_MemberForm.M_CITY, M_POSTCODE WITH c_MemberForm.M_POSTCODE, ;
        M_LASTUPDATED WITH DATETIME()
      loForm.lblStatus.Caption = "Saved."
    ELSE
      loForm.lblStatus.Caption = "This member is no longer in the list."
    ENDIF
    SELECT c_MemberForm
    loForm.ShowTitle()
  ENDPROC

  * The member with the next key, or the first one after the last.
  PROCEDURE cmdNext.Click
    LOCAL lnPK, lnNext
    lnPK = c_MemberForm.PK
    SELECT PK FROM member WHERE PK > m.lnPK ORDER BY PK INTO CURSOR c_MemberNext
    IF RECCOUNT("c_MemberNext") = 0
      SELECT PK FROM member ORDER BY PK INTO CURSOR c_MemberNext
    ENDIF
    GO TOP
    lnNext = c_MemberNext.PK
    SELECT PK, M_FNAME, M_LNAME, M_EMAIL, M_STREET, M_CITY, M_POSTCODE FROM member ;
      WHERE PK = m.lnNext INTO CURSOR c_MemberForm
    THIS.Parent.lblStatus.Caption = ""
    THIS.Parent.ShowTitle()
  ENDPROC
ENDDEFINE
