x = 2
DO CASE
CASE x = 1
  ? "one"
CASE x = 2
  ? "two"
CASE x > 1
  ? "more"
OTHERWISE
  ? "other"
ENDCASE
DO CASE
CASE .F.
OTHERWISE
  ? "otherwise"
ENDCASE
