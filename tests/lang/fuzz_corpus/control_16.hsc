IF .T.
  ? 1
