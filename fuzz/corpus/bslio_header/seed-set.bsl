bslmake test set
pixel = memory*1000000 + frame*1000 + (index % 1000)
       4       3       2       0       0       0       0       0       0       0
A00001.BSL
       2       2       1       0       0       0       0       0       0       0
A00002.BSL
       2       4       1       0       0       0       0       0       0       0
A00003.BSL
