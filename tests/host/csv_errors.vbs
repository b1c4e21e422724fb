' CSV files loaded from VBScript: a bad file's message arrives as Err.Description with its line and
' column, and Err.Number is then the HRESULT itself (E_INVALIDARG as -2147024809, not VBScript's 5).
' The message belongs to the failed load only: a refused selector right after it says why it names
' no item, and the analysis object passes that sentence on. The
' files are written to a fresh folder in the temporary folder and removed at the end. Ends with the
' marker line DONE.
Option Explicit

Dim fso, folder, ts, o, missing, value

Sub WriteFile(name, text)
    Dim stream
    Set stream = fso.CreateTextFile(folder & "\" & name, True)
    stream.Write text
    stream.Close
End Sub

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.BuildPath(fso.GetSpecialFolder(2).Path, fso.GetTempName)
fso.CreateFolder folder
WriteFile "bad.csv", "time,Q" & vbLf & "1,2" & vbLf & "2,abc" & vbLf
WriteFile "good.csv", "time,Q,P" & vbCrLf & "1,2.5,3" & vbCrLf & "2,3.5,4" & vbCrLf
missing = folder & "\missing.csv"

Set ts = CreateObject("TSStore.Container")
Set o = CreateObject("Rivurorudo.oskelan")

On Error Resume Next
ts.LoadCsv folder & "\bad.csv"
WScript.Echo "bad " & Err.Number & " " & Hex(Err.Number) & " " & Err.Description & " | " & Err.Source
Err.Clear
WScript.Echo "after bad " & ts.ItemCount

Set value = ts.GetItem("none")
WScript.Echo "unknown item " & Err.Number & " " & Err.Description
Err.Clear
Set o.TSObject = ts
o.indexOfObservedTSItem = "none"
o.indexOfSimulatedTSItem = "none"
value = o.CoefficientOfEfficiency
WScript.Echo "efficiency of unknown items " & Err.Number & " " & Err.Description
Err.Clear

ts.LoadCsv folder & "\good.csv"
WScript.Echo "good " & Err.Number & " items " & ts.ItemCount & " P(2) " & ts.GetItem("P").GetValue(2) & _
    " Q(1) " & ts.GetItem(1).GetValue(1)
Err.Clear

ts.LoadCsv missing
WScript.Echo "missing " & Err.Number & " " & Hex(Err.Number) & " " & Replace(Err.Description, missing, "<path>")
Err.Clear
WScript.Echo "after missing " & ts.ItemCount

ts.LoadCsv ""
WScript.Echo "empty path " & Err.Number & " " & Err.Description
Err.Clear
On Error GoTo 0

fso.DeleteFolder folder, True
WScript.Echo "left behind " & fso.FolderExists(folder)
WScript.Echo "DONE"
