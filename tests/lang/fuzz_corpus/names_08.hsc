? nothere + 1
