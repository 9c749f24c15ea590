[playlist]
NumberOfEntries=3
File1=http://a.invalid/1
Title1=First
File3= http://a.invalid/3 
Version=2
