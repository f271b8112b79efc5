<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Commands</name>
    <message>
        <source>ステージセット(*.sts)</source>
        <translation>Stage sets (*.sts)</translation>
    </message>
    <message>
        <source>すべてのファイル(*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>ステージセットを開く</source>
        <translation>Open a stage set</translation>
    </message>
</context>
<context>
    <name>GameScreen</name>
    <message>
        <source>ステージ名</source>
        <translation>Stage name</translation>
    </message>
    <message>
        <source>ステージ番号</source>
        <translation>Stage No.</translation>
    </message>
    <message>
        <source>ハイスコア</source>
        <translation>High score</translation>
    </message>
    <message>
        <source>スコア</source>
        <translation>Score</translation>
    </message>
    <message>
        <source>残り時間</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>未読み込み</source>
        <translation>Not loaded</translation>
    </message>
    <message>
        <source>リプレイ</source>
        <translation>Replay</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>スタート(&amp;S)</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>一時停止(&amp;P)</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>中断(&amp;O)</source>
        <translation>Ab&amp;ort</translation>
    </message>
    <message>
        <source>ベストランを見る(&amp;W)</source>
        <translation>&amp;Watch best run</translation>
    </message>
    <message>
        <source>直前のゲームを見る(&amp;R)</source>
        <translation>Watch last game(&amp;R)</translation>
    </message>
    <message>
        <source>ステージデータのロード(&amp;L)</source>
        <translation>&amp;Load stage data</translation>
    </message>
    <message>
        <source>終了(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>オプション(&amp;O)</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>キーボード(&amp;K)</source>
        <translation>&amp;Keyboard</translation>
    </message>
    <message>
        <source>マウス(&amp;M)</source>
        <translation>&amp;Mouse</translation>
    </message>
    <message>
        <source>BGM(&amp;B)</source>
        <translation>&amp;BGM</translation>
    </message>
    <message>
        <source>効果音(&amp;S)</source>
        <translation>&amp;Sound effects</translation>
    </message>
    <message>
        <source>難易度(&amp;D)</source>
        <translation>&amp;Difficulty</translation>
    </message>
    <message>
        <source>難しい(&amp;H)</source>
        <translation>&amp;Hard</translation>
    </message>
    <message>
        <source>普通(&amp;N)</source>
        <translation>&amp;Normal</translation>
    </message>
    <message>
        <source>簡単(&amp;E)</source>
        <translation>&amp;Easy</translation>
    </message>
    <message>
        <source>fps(&amp;F)</source>
        <translation>&amp;fps</translation>
    </message>
    <message>
        <source>NoWait(&amp;N)</source>
        <translation>&amp;NoWait</translation>
    </message>
    <message>
        <source>30fps(&amp;3)</source>
        <translation>&amp;30fps</translation>
    </message>
    <message>
        <source>10fps(&amp;1)</source>
        <translation>&amp;10fps</translation>
    </message>
    <message>
        <source>5fps(&amp;5)</source>
        <translation>&amp;5fps</translation>
    </message>
    <message>
        <source>ブロックの色(&amp;C)</source>
        <translation>Block &amp;colour</translation>
    </message>
    <message>
        <source>壁A(&amp;A)</source>
        <translation>Wall &amp;A</translation>
    </message>
    <message>
        <source>壁B(&amp;B)</source>
        <translation>Wall &amp;B</translation>
    </message>
    <message>
        <source>アイテム(&amp;I)</source>
        <translation>&amp;Item</translation>
    </message>
    <message>
        <source>ゴール(&amp;G)</source>
        <translation>&amp;Goal</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>バージョン情報(&amp;V)</source>
        <translation>&amp;Version</translation>
    </message>
    <message>
        <source>ゴースト(&amp;G)</source>
        <translation>&amp;Ghost</translation>
    </message>
    <message>
        <source>フォーカスが外れたら一時停止(&amp;U)</source>
        <translation>Pa&amp;use when inactive</translation>
    </message>
    <message>
        <source>言語(&amp;L)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>日本語(&amp;J)</source>
        <translation>日本語(&amp;J)</translation>
    </message>
    <message>
        <source>English(&amp;E)</source>
        <translation>&amp;English</translation>
    </message>
    <message>
        <source>拡大(&amp;Z)</source>
        <translation>&amp;Zoom</translation>
    </message>
    <message>
        <source>全画面(&amp;F)</source>
        <translation>&amp;Full screen</translation>
    </message>
    <message>
        <source>この倍率ではウィンドウが画面に収まりません</source>
        <translation>At this zoom the window does not fit on the screen</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>Rotavex Help</source>
        <translation>Rotavex Help</translation>
    </message>
</context>
</TS>
